#!/usr/bin/env bash
# A long fuzz run of one target built by scripts/test (in build-asan):
#   tests/fuzz/long.sh <target> [runs per worker, default 2000000] [workers, default 2]
# New inputs collect in build-asan/fuzz-work/<target>/corpus, findings beside it (crash-*).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
target="$1" runs="${2:-2000000}" workers="${3:-2}"
fuzzer="$root/build-asan/tests/fuzz/$target"
seeds="$root/tests/fuzz/corpus/$target"
work="$root/build-asan/fuzz-work/$target"
mkdir -p "$work/corpus"
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:abort_on_error=1:print_stacktrace=1}"
options=(-runs="$runs" -jobs="$workers" -workers="$workers" -timeout=10 -rss_limit_mb=2048
         -max_len=8192 -artifact_prefix="$work/" -print_final_stats=1 -close_fd_mask=1)
if [[ -f "$root/tests/fuzz/dict/$target.dict" ]]; then
  options+=(-dict="$root/tests/fuzz/dict/$target.dict")
fi
cd "$work"
exec "$fuzzer" "${options[@]}" "$work/corpus" "$seeds"
