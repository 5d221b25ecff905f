#!/bin/sh
# Instructions of one QrEncoder::Encode per input, counted by callgrind.
# Usage: bench/callgrind.sh <build folder>   (configured with -DKVADRIKS_BUILD_BENCH=ON)
set -eu
build=${1:?build folder}
program="$build/bench/kvadriks-encode-once"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for name in $(awk -F '\t' '!/^#/ && NF { print $1 }' "$(dirname "$0")/inputs/cases.tsv"); do
    valgrind --tool=callgrind --toggle-collect='QrEncoder::Encode()' \
        --callgrind-out-file="$out/$name" "$program" "$name" > /dev/null 2> "$out/$name.log"
    instructions=$(grep -m1 '^summary:' "$out/$name" | awk '{ print $2 }')
    printf '%-14s %12s\n' "$name" "$instructions"
done
