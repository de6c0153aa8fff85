#!/usr/bin/env bash
# A short fuzz run for CI: <fuzzer> <seed corpus> <work folder> <runs>.
# New inputs go to the work folder, never into the seed corpus; a finding is kept there too.
# The targets' own standard output (log lines of the code under test) is silenced.
set -euo pipefail
fuzzer="$1" seeds="$2" work="$3" runs="$4"
rm -rf "$work"
mkdir -p "$work/corpus"
dict="$(dirname "$seeds")/../dict/$(basename "$seeds").dict"
options=(-seed=1 -runs="$runs" -timeout=10 -rss_limit_mb=2048 -max_len=8192
         -artifact_prefix="$work/" -print_final_stats=1 -close_fd_mask=1)
if [[ -f "$dict" ]]; then
  options+=(-dict="$dict")
fi
exec "$fuzzer" "${options[@]}" "$work/corpus" "$seeds"
