#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# side by side, starting from the committed seed corpus in fuzz/corpus/.
#   scripts/fuzz.sh                 every target, 60 s each
#   scripts/fuzz.sh 3600 encoder    one target for an hour
# FUZZ_KEEP=1 adds what the run found to fuzz/corpus/<target>/ (minimised).
# A crash or a broken invariant fails the script and leaves the input that
# caused it in build/fuzz/findings/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(encoder text_file platform qrencode); fi
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
export QT_QPA_PLATFORM=offscreen

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKVADRIKS_BUILD_FUZZ=ON -DKVADRIKS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzzer}"

findings="$build/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  cp fuzz/corpus/"$t"/* "$work/$t"/
  # Long inputs from the start: whole symbols and long lines matter.
  "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -max_len=12000 -len_control=0 \
    -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/$t-" \
    "$work/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    echo "fuzz $t: ${seconds} s, ${runs:-?} executions, no failure"
  else
    failed=1
    echo "fuzz $t: FAILED" >&2
    grep -v '^#' "$work/$t.log" | tail -40 >&2
  fi
done

if [ "${FUZZ_KEEP:-0}" = 1 ] && [ $failed = 0 ]; then
  for t in "${targets[@]}"; do
    "$build/fuzz/${t}_fuzzer" -merge=1 -max_len=12000 fuzz/corpus/"$t" "$work/$t" >/dev/null 2>&1
  done
fi
exit $failed
