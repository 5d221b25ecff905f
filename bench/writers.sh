#!/bin/sh
# The output types at the encoder's speed, every goal in one run on one CPU
# (taskset), the commands taking turns in every round; medians of the rounds.
# - PNG: COUNT URLs in a batch on tmpfs at zint's image size (2 px a module,
#   no quiet zone) and at our default (4 px, quiet zone 4), against zint's
#   --batch at the same sizes.
# - Each other type in a batch on tmpfs against its floor: the same bytes
#   written to the same number of files with a plain open, write and close
#   each (kvadriks-plain-write; no temporary file, no sync).
# - One PNG to standard output against qrencode's (hyperfine); one PNG file
#   in a folder beside the build (the repository's disk), synced as always,
#   against qrencode writing it followed by an fsync of the file and its
#   folder (coreutils sync).
# - The PNG paths side by side on the same symbols (kvadriks-png-paths).
# Usage: bench/writers.sh BUILD [COUNT [ROUNDS [CPU]]]
#        (default 20000, 5, the last CPU this shell may run on; needs a build
#        with -DKVADRIKS_BUILD_BENCH=ON, zint, qrencode and hyperfine)
set -eu
build=$(cd "${1:?build folder}" && pwd)
count=${2:-20000}
rounds=${3:-5}
cpu=${4:-$(taskset -cp $$ | sed 's/.*[,: -]//')}
encode="$build/cli/kvadriks-encode"
floor="$build/bench/kvadriks-plain-write"
paths="$build/bench/kvadriks-png-paths"
for program in "$encode" "$floor" "$paths"; do
    [ -x "$program" ] || { echo "no $program: build the benchmarks first" >&2; exit 1; }
done
for program in zint qrencode hyperfine python3; do
    command -v "$program" > /dev/null || { echo "$program is not installed" >&2; exit 1; }
done
[ -d /dev/shm ] || { echo "no tmpfs at /dev/shm" >&2; exit 1; }
disk=$(mktemp -d "$build/writers-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/kvadriks-writers.XXXXXX)
trap 'rm -rf "$disk" "$shm"' EXIT INT TERM
list="$shm/urls.txt"
sh "$(dirname "$0")/urls.sh" "$count" > "$list"
one="taskset -c $cpu"

# Seconds of one run of "$@" on the CPU, into an empty $shm/out (the paths
# hold no spaces: mktemp's names under the build folder and /dev/shm).
timed() {
    rm -rf "$shm/out"
    mkdir "$shm/out"
    start=$(date +%s.%N)
    $one "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

ours="$encode --batch $list -o $shm/out"
zint_batch="zint -b QRCODE --secure=2 --batch -i $list -o $shm/out/~~~~~~.png"

results="$shm/results"
: > "$results"
types="SVG EPS XPM BMP ANSI ANSI256 ASCII ASCIIi UTF8 UTF8i ANSIUTF8 ANSIUTF8i ANSI256UTF8"
round=1
while [ "$round" -le "$rounds" ]; do
    {
        echo "png2 $(timed $ours -t PNG -s 2 -m 0)"
        echo "zint2 $(timed $zint_batch)"
        echo "png4 $(timed $ours -t PNG)"
        echo "zint4 $(timed $zint_batch --scale=2 --quietzones)"
        for type in $types; do
            echo "$type $(timed $ours -t "$type")"
            rm -rf "$shm/floor"
            echo "floor-$type $($one "$floor" "$shm/out" "$shm/floor")"
        done
    } >> "$results"
    round=$((round + 1))
done
rm -rf "$shm/out" "$shm/floor"

# The single runs: hyperfine runs each pair in turn, ROUNDS times.
url=https://example.org/
symbol="-l M -s 4 -m 4"
for round in $(seq "$rounds"); do
    hyperfine -N --style none --warmup 10 --runs 40 --export-json "$shm/stdout$round.json" \
        "$one $encode $symbol -t PNG -o - $url" "$one qrencode $symbol -t PNG -o - $url" > /dev/null 2>&1
    # In a shell, whose own start hyperfine takes off, for the peer's sync.
    hyperfine --style none --warmup 5 --runs 20 --export-json "$shm/file$round.json" \
        "$one $encode $symbol -o $disk/ours.png $url" \
        "$one qrencode $symbol -o $disk/peer.png $url && $one sync $disk/peer.png $disk" > /dev/null 2>&1
done

echo "$count URLs, CPU $cpu alone, medians of $rounds rounds"
python3 - "$results" "$count" "$shm" "$rounds" <<'PY'
import json, statistics, sys
path, count, shm, rounds = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
times = {}
for line in open(path):
    name, seconds = line.split()
    times.setdefault(name, []).append(float(seconds))
med = {name: statistics.median(v) for name, v in times.items()}
us = lambda s: s / count * 1e6
print(f"{'PNG batch':28} {'ours s':>8} {'zint s':>8} {'ratio':>6}   (goal at zint's size: 0.15)")
for label, a, b in (("2 px, no quiet zone", "png2", "zint2"), ("4 px, quiet zone 4", "png4", "zint4")):
    print(f"{label:28} {med[a]:8.3f} {med[b]:8.3f} {med[a] / med[b]:6.3f}   ({us(med[a]):.1f} us a symbol)")
print(f"{'type in a batch':28} {'ours s':>8} {'floor s':>8} {'ratio':>6}   (goal: 2)")
for name in [n for n in med if not n.startswith(("png", "zint", "floor"))]:
    print(f"{name:28} {med[name]:8.3f} {med['floor-' + name]:8.3f} {med[name] / med['floor-' + name]:6.3f}")
def runs(kind):
    t = {0: [], 1: []}
    for r in range(1, rounds + 1):
        for i, result in enumerate(json.load(open(f"{shm}/{kind}{r}.json"))["results"]):
            t[i].extend(result["times"])
    return [statistics.median(t[i]) * 1e3 for i in (0, 1)]
a, b = runs("stdout")
print(f"one PNG to standard output    ours {a:.2f} ms  qrencode {b:.2f} ms  ratio {a / b:.2f}   (goal: 1)")
a, b = runs("file")
print(f"one PNG file, synced          ours {a:.2f} ms  qrencode + sync {b:.2f} ms  ratio {a / b:.2f}   (goal: 1.2)")
PY
echo
$one "$paths" "$list" 2000 "$rounds"
