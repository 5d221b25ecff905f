#!/bin/sh
# Batch mode on the disk that holds the build folder against the same batch
# on tmpfs, in one run: COUNT URLs to PNG, the runs of the two interleaved so
# that a change in the machine's load falls on both. Each run starts from an
# empty folder, after a sync, and includes the final sync of the batch.
# Once each: --sync, the batch again over the files of the one before, and
# qrencode, one process per symbol as scripts run it, on the first tenth of
# the list for scale.
# --verify's cost: the same batches with every symbol read back (when the
# build has the reader).
# Usage: bench/batch.sh <build folder> [COUNT [ROUNDS]]   (default 20000, 5)
set -eu
build=$(cd "${1:?build folder}" && pwd)
count=${2:-20000}
rounds=${3:-5}
encode="$build/cli/kvadriks-encode"
[ -x "$encode" ] || { echo "no $encode: build the target kvadriks-encode first" >&2; exit 1; }
[ -d /dev/shm ] || { echo "no tmpfs at /dev/shm" >&2; exit 1; }
disk=$(mktemp -d "$build/batch-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/kvadriks-batch.XXXXXX)
trap 'rm -rf "$disk" "$shm"' EXIT INT TERM
list="$disk/urls.txt"
sh "$(dirname "$0")/urls.sh" "$count" > "$list"

# Seconds of one run of "$@", from an empty, synced start (with KEEP set,
# from what the last run left).
timed() {
    [ -n "${KEEP:-}" ] || rm -rf "$disk/out" "$shm/out"
    sync
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

batch() {  # folder, then options
    where=$1
    shift
    "$encode" --batch "$list" -t PNG -o "$where/out" "$@"
}

qrencode_each() {  # folder: every line of the first tenth, one process each
    mkdir -p "$1/out"
    head -n "$((count / 10))" "$list" | awk '{ printf "%s/out/%06d.png\n%s\n", dir, NR, $0 }' dir="$1" |
        tr '\n' '\0' | xargs -0 -n2 -P "$(nproc)" qrencode -s 4 -l M -o
}

results="$disk/results"
: > "$results"
configs="disk tmpfs"
# With the reader built, the same batches with every symbol read back.
"$encode" --verify -t UTF8 x > /dev/null 2>&1 && configs="$configs disk-verify tmpfs-verify"
round=1
while [ "$round" -le "$rounds" ]; do
    for config in $configs; do
        case $config in
            disk) echo "disk $(timed batch "$disk")" ;;
            tmpfs) echo "tmpfs $(timed batch "$shm")" ;;
            disk-verify) echo "disk-verify $(timed batch "$disk" --verify)" ;;
            tmpfs-verify) echo "tmpfs-verify $(timed batch "$shm" --verify)" ;;
        esac >> "$results"
    done
    round=$((round + 1))
done
# Once each: per-file sync is slow by design, the peer slower still.
echo "disk-sync $(timed batch "$disk" --sync)" >> "$results"
# Over the files of an earlier run: each is renamed over its old one.
echo "disk-again $(KEEP=1 timed batch "$disk")" >> "$results"
if command -v qrencode > /dev/null; then
    echo "qrencode-disk $(timed qrencode_each "$disk")" >> "$results"
    echo "qrencode-tmpfs $(timed qrencode_each "$shm")" >> "$results"
fi

echo "$count URLs to PNG, $(nproc) cores, median of $rounds rounds (sync, again and the peer: one)"
sort -k1,1 -k2,2n "$results" | awk -v count="$count" '
    { times[$1] = times[$1] " " $2; n[$1]++ }
    END {
        for (name in n) {
            split(substr(times[name], 2), t, " ")
            median[name] = t[int((n[name] + 1) / 2)]
        }
        printf "%-16s %9s %12s\n", "run", "seconds", "symbols/s"
        split("disk tmpfs disk-verify tmpfs-verify disk-sync disk-again qrencode-disk qrencode-tmpfs", order, " ")
        for (i = 1; i in order; i++) {
            name = order[i]
            if (!(name in median)) continue
            symbols = name ~ /^qrencode/ ? int(count / 10) : count
            printf "%-16s %9.3f %12.0f\n", name, median[name], symbols / median[name]
        }
        if (median["tmpfs"] > 0) printf "disk / tmpfs: %.2f\n", median["disk"] / median["tmpfs"]
        if (median["disk-verify"] > 0) printf "verify costs: %.2f x on disk\n", median["disk-verify"] / median["disk"]
        if (median["tmpfs-verify"] > 0) printf "verify costs: %.2f x on tmpfs\n", median["tmpfs-verify"] / median["tmpfs"]
    }'
