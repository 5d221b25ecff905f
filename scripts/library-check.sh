#!/usr/bin/env bash
# The library as other projects and other systems take it:
# - tests/subproject/ adds this tree with add_subdirectory, with Qt,
#   GoogleTest, zxing-cpp, libpng and pkg-config made unfindable: the
#   library alone builds, nothing runs npm, and the program's symbol decodes.
# - A build with the Linux-only file calls left out (KVADRIKS_PORTABLE_FILES,
#   what another POSIX system gets) names none of them, and its file writer
#   and command-line tests pass; so do those of a build with the
#   standard-library writer (KVADRIKS_FILE_BACKEND=std), what a system without
#   POSIX gets, which names no POSIX file call.
# - cli/ alone (copied apart from the rest of the tree) builds against what
#   `cmake --install` puts in a scratch prefix: the program needs the
#   installed headers and library only, and its symbol decodes.
#   scripts/library-check.sh [build folder]   (default build/release; zxing-wasm
#   from KVADRIKS_ZXING_WASM_DIR, default build/zxing-wasm)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Some command-line tests run the program as another user.
chmod 755 "$scratch"
jobs=$(nproc)
build=$(cd "${1:-$top/build/release}" && pwd)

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

# A writer variant's build: its name, what it is called in messages, the
# library calls it must not make (an extended regular expression of whole
# words), the image tests' filter, then its CMake settings.
check_writer() {
  local name=$1 what=$2 banned=$3 filter=$4 dir=$scratch/$1
  shift 4
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" \
    -DKVADRIKS_BUILD_APP=OFF -DKVADRIKS_BUILD_QRENCODE=OFF -DKVADRIKS_BUILD_TOOLS=OFF -DKVADRIKS_INSTALL=OFF \
    -DKVADRIKS_ZXING_WASM_DIR="${KVADRIKS_ZXING_WASM_DIR:-$top/build/zxing-wasm}" \
    >"$scratch/$name.log" 2>&1 || { cat "$scratch/$name.log"; fail "$what does not configure"; }
  cmake --build "$dir" -j "$jobs" --target kvadriks_qr image_tests cli_tests >"$scratch/$name.log" 2>&1 ||
    { tail -50 "$scratch/$name.log"; fail "$what does not build"; }
  local calls
  calls=$(nm -u "$dir/libkvadriks-qr.a" | grep -owE "$banned" | sort -u || true)
  [ -z "$calls" ] || fail "$what still calls" $calls
  (cd "$dir/tests/image" && ./image_tests --gtest_brief=1 --gtest_filter="$filter") >"$scratch/tests.log" 2>&1 ||
    { cat "$scratch/tests.log"; fail "$what: the image tests fail"; }
  (cd "$dir/tests/cli" && ./cli_tests --gtest_brief=1) >"$scratch/tests.log" 2>&1 ||
    { cat "$scratch/tests.log"; fail "$what: the command-line tests fail"; }
}

# Less the test of the calls by which Linux places a new file in one step.
check_writer portable "the portable build" '(renameat2|syncfs|sync_file_range)' '-*FileWriterNew.IsPlacedInOneStep*' \
  -DKVADRIKS_PORTABLE_FILES=ON
echo "library check: without the Linux file calls the file writer and the command line pass their tests"

# The standard-library writer that systems without POSIX get: no POSIX file
# call in the library, and the tests pass less those of behaviour only POSIX
# has (they skip themselves).
check_writer std "the standard-library writer's build" \
  '(open|open64|linkat|fsync|unlink|lstat|lstat64|readlink|faccessat|fchmod|fchown|renameat2|syncfs|poll)' '*' \
  -DKVADRIKS_FILE_BACKEND=std
echo "library check: with the standard-library writer the file writer and the command line pass their tests"

prefix=$scratch/usr
for component in lib dev; do
  cmake --install "$build" --prefix "$prefix" --component $component >/dev/null
done
mkdir -p "$scratch/source"
cp -r "$top/cli" "$scratch/source/cli"
cli=$scratch/cli
cmake -S "$scratch/source/cli" -B "$cli" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >"$scratch/cli.log" 2>&1 ||
  { cat "$scratch/cli.log"; fail "cli/ does not configure against the installed library"; }
cmake --build "$cli" -j "$jobs" --target kvadriks-encode >"$scratch/cli.log" 2>&1 ||
  { grep -E 'error|Error' "$scratch/cli.log" | head -20; fail "cli/ does not build against the installed library alone"; }
text="kvadriks-encode on the installed library"
"$cli/kvadriks-encode" -o "$scratch/cli.png" "$text"
[ "$(zbarimg --nodbus --raw -q "$scratch/cli.png")" = "$text" ] || fail "the installed-tree program's symbol does not decode"
echo "library check: cli/ builds against the installed headers and library alone"
