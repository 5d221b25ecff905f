#!/usr/bin/python3
"""Symbol versions of kvadriks-encode next to qrencode, zint and segno.

Every text of sizes/texts.tsv (and the benchmark's 500-byte mixed text) at
every level; the peers get the same UTF-8 text as a user types it. Prints a
Markdown table and exits 1 when our version is ever above the smallest peer's.

    bench/compare_sizes.py build/cli/kvadriks-encode [--greedy]
"""
import os
import re
import subprocess
import sys

import segno

HERE = os.path.dirname(os.path.abspath(__file__))
LEVELS = "LMQH"


def modules_to_version(rows):
    return (rows - 17) // 4


def ours(program, text, level, extra):
    run = subprocess.run([program, "--info", "-l", level, "-t", "ASCII", *extra, "--", text],
                         capture_output=True, text=True)
    match = re.search(r"^version (\d+) ", run.stderr, re.M)
    return int(match.group(1)) if match else None


def qrencode(text, level):
    run = subprocess.run(["qrencode", "-l", level, "-m", "0", "-t", "ASCII", "-o", "-", "--", text],
                         capture_output=True, text=True)
    return modules_to_version(len(run.stdout.splitlines())) if run.returncode == 0 else None


def zint(text, level):
    run = subprocess.run(["zint", "-b", "58", "--secure=%d" % (LEVELS.index(level) + 1), "--dump", "-d", text],
                         capture_output=True, text=True)
    return modules_to_version(len(run.stdout.splitlines())) if run.returncode == 0 else None


def segno_version(text, level):
    try:
        return segno.make_qr(text, error=level.lower(), boost_error=False).version
    except Exception:
        return None


def load_texts():
    texts = []
    with open(os.path.join(HERE, "sizes", "texts.tsv"), encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            kind, text = line.split("\t", 1)
            texts.append((kind, text.replace("\\n", "\n")))
    with open(os.path.join(HERE, "inputs", "c_mixed500.txt"), encoding="utf-8") as mixed:
        texts.append(("mixed500", mixed.read()))
    return texts


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program, extra = sys.argv[1], sys.argv[2:]
    print("| kind | text | " + " | ".join("%s: ours / qrencode / zint / segno" % l for l in LEVELS) + " |")
    print("|---|---|" + "---|" * len(LEVELS))
    larger = smaller = cases = 0
    for kind, text in load_texts():
        cells = []
        for level in LEVELS:
            v = ours(program, text, level, extra)
            peers = [p(text, level) for p in (qrencode, zint, segno_version)]
            known = [p for p in peers if p is not None]
            best = min(known) if known else None
            mark = ""
            cases += 1
            if v is not None and best is not None and v > best:
                larger += 1
                mark = " **+%d**" % (v - best)
            elif v is not None and best is not None and v < best:
                smaller += 1
            cells.append("%s / %s%s" % (v, " / ".join("-" if p is None else str(p) for p in peers), mark))
        shown = text.replace("\n", "\\n").replace("|", "\\|")
        if len(shown) > 40:
            shown = shown[:37] + "..."
        print("| %s | %s | %s |" % (kind, shown, " | ".join(cells)))
    print()
    print("%d texts and levels: ours larger than the smallest peer in %d, smaller in %d." % (cases, larger, smaller))
    return 1 if larger else 0


if __name__ == "__main__":
    sys.exit(main())
