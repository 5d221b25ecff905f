#!/usr/bin/env bash
# The library as other projects take it:
# - tests/subproject/ adds this tree with add_subdirectory, with Qt,
#   GoogleTest, zxing-cpp, libpng and pkg-config made unfindable: the
#   library alone builds, nothing runs npm, and the program's symbol decodes.
#   scripts/library-check.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
jobs=$(nproc)

fail() { echo "library check: $*" >&2; exit 1; }

# Rows of '#' and '.' (after a first line) as a plain PBM with a quiet zone,
# four pixels a module, for zbarimg.
pbm() {
  awk 'NR > 1 { rows[n++] = $0 } END {
    q = 4; s = 4; w = length(rows[0]) + 2 * q
    printf "P1\n%d %d\n", w * s, (n + 2 * q) * s
    for (y = -q; y < n + q; y++) for (r = 0; r < s; r++) {
      line = ""
      for (x = -q; x < w - q; x++) {
        d = (y >= 0 && y < n && x >= 0 && x < length(rows[0]) && substr(rows[y], x + 1, 1) == "#") ? "1" : "0"
        for (c = 0; c < s; c++) line = line d " "
      }
      print line
    } }'
}

sub=$scratch/subproject
no_find=()
for package in Qt6 GTest ZXing PNG PkgConfig benchmark; do no_find+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON"); done
cmake -S "$top/tests/subproject" -B "$sub" -DKVADRIKS_SOURCE_DIR="$top" -DCMAKE_BUILD_TYPE=Release \
  "${no_find[@]}" >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log"; fail "the subproject does not configure"; }
cmake --build "$sub" -j "$jobs" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "the subproject does not build"; }
[ -z "$(find "$sub" -name node_modules -print -quit)" ] || fail "configuring or building the subproject ran npm"
for target in kvadriks-encode kvadriks kvadriks-make-artwork encoder_tests; do
  [ -z "$(find "$sub" -name "$target" -type f -print -quit)" ] || fail "the subproject built $target"
done
text="Kvadriks as a subdirectory 2027"
"$sub/qr_subproject" "$text" >"$scratch/symbol.txt"
pbm <"$scratch/symbol.txt" >"$scratch/symbol.pbm"
[ "$(zbarimg --nodbus --raw -q "$scratch/symbol.pbm")" = "$text" ] || fail "the subproject's symbol does not decode to the text"
if "$sub/qr_subproject" "$(printf '%04000d' 0 | tr 0 x)" 2>"$scratch/error.txt"; then
  fail "the subproject encoded a text too long for any symbol"
fi
grep -q "bits of" "$scratch/error.txt" || fail "the subproject's error says no bits: $(cat "$scratch/error.txt")"
echo "library check: the subproject builds the library alone, runs and decodes"
