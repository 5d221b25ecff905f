#!/bin/sh
# One kvadriks-encode run against one qrencode run, side by side: a short URL
# written as a PNG file, and the same PNG to standard output (no file to
# create, rename or sync). The commands take turns in several rounds, so a
# passing load falls on both; the medians of all runs are compared.
# Usage: bench/cli_startup.sh <build folder> [runs]   (needs hyperfine and qrencode)
set -eu
build=${1:?build folder}
runs=${2:-500}
ours=$(cd "$build" && pwd)/cli/kvadriks-encode
peer=$(command -v qrencode) || { echo "qrencode is not installed" >&2; exit 2; }
command -v hyperfine > /dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
url=https://example.org/
rounds=5
for round in $(seq $rounds); do
    hyperfine -N --style none --warmup 20 --runs $((runs / rounds)) --export-json "$out/round$round.json" \
        "$ours -o $out/ours.png $url" \
        "$peer -o $out/peer.png $url" \
        "$ours -t PNG -o - $url" \
        "$peer -t PNG -o - $url" > /dev/null 2> "$out/errors" || { cat "$out/errors" >&2; exit 1; }
done
/usr/bin/python3 - "$out"/round*.json <<'PY'
import json, statistics, sys
times, user, system = {}, {}, {}
for path in sys.argv[1:]:
    for i, r in enumerate(json.load(open(path))["results"]):
        times.setdefault(i, []).extend(r["times"])
        user.setdefault(i, []).append(r["user"])
        system.setdefault(i, []).append(r["system"])
ms = lambda v: statistics.median(v) * 1e3
for what, i in (("PNG file", 0), ("PNG to standard output", 2)):
    print(f"{what:23} kvadriks-encode {ms(times[i]):5.2f} ms (user {ms(user[i]):.2f}, sys {ms(system[i]):.2f})"
          f"  qrencode {ms(times[i + 1]):5.2f} ms (user {ms(user[i + 1]):.2f}, sys {ms(system[i + 1]):.2f})"
          f"  ratio {ms(times[i]) / ms(times[i + 1]):.2f}")
PY
