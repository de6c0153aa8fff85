# Sourced by the benchmark scripts: the real checkout they measure. A copy of the JavaScript and
# TypeScript that Debian's node-* packages put under /usr/share/nodejs, committed into a
# throw-away Git repository outside the project.
#
#   make_checkout <folder>     installs the packages when missing, fills <folder>
bench_packages=(git node-babel7 node-core-js node-lodash node-es-abstract node-caniuse-lite
                node-terser node-undici node-postcss node-acorn)

install_bench_packages() { # package...
  local missing=() package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

make_checkout() {
  local repo="$1"
  install_bench_packages "${bench_packages[@]}"
  mkdir -p "$repo"
  # Links between packages are followed: the copy holds plain files only.
  cp -rL /usr/share/nodejs/. "$repo/" 2>/dev/null || true
  git -C "$repo" init -q -b main
  git -C "$repo" -c user.name=bench -c user.email=bench@localhost add -A
  # Fixed dates: the same packages give the same commit, so snapshots of two runs (or two
  # builds, see run-index-bench --reference) can be compared byte for byte.
  GIT_AUTHOR_DATE="2024-01-01T00:00:00Z" GIT_COMMITTER_DATE="2024-01-01T00:00:00Z" \
    git -C "$repo" -c user.name=bench -c user.email=bench@localhost commit -q -m "benchmark checkout"
}
