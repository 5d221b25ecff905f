#!/bin/sh
# Instructions of one QrEncoder::Encode per input, counted by callgrind, with
# the greedy and with the fewest-bits segmentation.
# Usage: bench/callgrind.sh <build folder>   (configured with -DKVADRIKS_BUILD_BENCH=ON)
set -eu
build=${1:?build folder}
program="$build/bench/kvadriks-encode-once"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # instructions of one encode: input name, then --optimal or nothing
    valgrind --tool=callgrind --toggle-collect='QrEncoder::Encode()' \
        --callgrind-out-file="$out/$1$2" "$program" "$1" $2 > /dev/null 2> "$out/$1.log"
    grep -m1 '^summary:' "$out/$1$2" | awk '{ print $2 }'
}
printf '%-14s %12s %12s %7s\n' input greedy "fewest bits" added
for name in $(awk -F '\t' '!/^#/ && NF { print $1 }' "$(dirname "$0")/inputs/cases.tsv"); do
    greedy=$(count "$name" "")
    optimal=$(count "$name" --optimal)
    awk -v n="$name" -v g="$greedy" -v o="$optimal" 'BEGIN { printf "%-14s %12s %12s %6.1f%%\n", n, g, o, 100 * (o - g) / g }'
done
