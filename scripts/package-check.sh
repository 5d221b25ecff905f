#!/usr/bin/env bash
# Makes the Debian packages of a build, unpacks them into a scratch root and
# builds tests/consumer/ against what they installed, through the CMake
# package (shared and static) and through pkg-config; each program's symbol
# is decoded.
#   scripts/package-check.sh [build folder]   (default build/release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/release}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root

fail() { echo "package check: $*" >&2; exit 1; }

rm -rf "$build/packages"
(cd "$build" && cpack --config CPackConfig.cmake) >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack failed"; }
shopt -s nullglob
debs=("$build"/packages/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "cpack made no packages"
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -x "$deb" "$root"
done

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
usr=$root$prefix
pc=$(find "$usr" -name kvadriks-qr.pc)
[ -n "$pc" ] || fail "no kvadriks-qr.pc"
libdir=$(dirname "$(dirname "$pc")")
for f in bin/kvadriks-encode share/man/man1/kvadriks-encode.1.gz include/kvadriks/qr_encoder.h; do
  [ -e "$usr/$f" ] || fail "$f is not installed"
done
soname=$(readelf -d "$libdir/libkvadriks-qr.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
case "$soname" in libkvadriks-qr.so.[0-9]*) ;; *) fail "libkvadriks-qr.so has the soname '$soname'" ;; esac
[ -e "$libdir/$soname" ] || fail "no $soname"
# Only the API leaves the shared library: every exported name is declared
# in an installed header (besides what the standard headers mark visible).
declared=$(cat "$usr"/include/kvadriks/*.h | grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u)
# Names carry their version node (@@KVADRIKS_QR_1), which is itself a symbol.
exported=$(nm -DC --defined-only "$libdir/$soname" | cut -d' ' -f3- | sed -E 's/@@?KVADRIKS_QR_[0-9]+$//' |
  grep -vE '^(KVADRIKS_QR_[0-9]+|([^ (]+ )?std::.*)$' |
  sed -E 's/^(typeinfo name|typeinfo|vtable|VTT) for //; s/^kvadriks:://; s/[(<: ].*//' | sort -u)
stray=$(comm -23 <(echo "$exported") <(echo "$declared"))
[ -z "$stray" ] || fail "libkvadriks-qr exports names no installed header declares: $stray"
"$usr/bin/kvadriks-encode" --version >/dev/null
# The name qrencode, in its own folder, is a link that runs kvadriks-encode.
[ -L "$usr/lib/kvadriks/bin/qrencode" ] || fail "lib/kvadriks/bin/qrencode is not installed as a link"
[ "$("$usr/lib/kvadriks/bin/qrencode" -t ASCII -o - x | wc -l)" = 29 ] || fail "the qrencode link does not run"
# --verify finds its reader where the package put it.
"$usr/bin/kvadriks-encode" --verify -t UTF8 "verify" >/dev/null || fail "kvadriks-encode --verify does not run installed"

# libqrencode.so.4 in its own folder, exporting only libqrencode's names;
# the distribution's qrencode runs on it from there.
compat=$libdir/kvadriks-qrencode
[ -e "$compat/libqrencode.so.4" ] || fail "libqrencode.so.4 is not installed in lib/.../kvadriks-qrencode"
[ -z "$(find "$usr" -name 'libqrencode.so*' -not -path "$compat/*")" ] || fail "a libqrencode.so is installed outside its own folder"
[ -e "$usr/share/man/man7/kvadriks-qrencode.7.gz" ] || fail "kvadriks-qrencode.7 is not installed"
# Its package claims no shared library for other packages' dependencies.
for deb in "${debs[@]}"; do
  if dpkg-deb -f "$deb" Package | grep -qx libkvadriks-qrencode4; then
    dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q shlibs && fail "libkvadriks-qrencode4 has a shlibs file"
  elif dpkg-deb -f "$deb" Package | grep -qx "libkvadriks-qr[0-9]*"; then
    dpkg-deb --ctrl-tarfile "$deb" | tar -x -O ./shlibs | grep -q "^libkvadriks-qr " || fail "libkvadriks-qr has no shlibs line"
  fi
done
stray=$(nm -D --defined-only "$compat/libqrencode.so.4" | cut -d' ' -f3 | grep -vE '^(QRinput_|QRcode_)' || true)
[ -z "$stray" ] || fail "libqrencode.so.4 exports names libqrencode has not: $stray"
# Every call the distribution's header declares.
if [ -r /usr/include/qrencode.h ]; then
  missing=$(comm -23 <(grep -oE '\b(QRinput|QRcode)_[A-Za-z0-9_]+ *\(' /usr/include/qrencode.h | tr -d '( ' | sort -u) \
    <(nm -D --defined-only "$compat/libqrencode.so.4" | cut -d' ' -f3 | sort -u))
  [ -z "$missing" ] || fail "libqrencode.so.4 lacks calls of qrencode.h: $missing"
fi
if command -v qrencode >/dev/null; then
  grep -q "$compat/libqrencode.so.4" <<<"$(LD_LIBRARY_PATH=$compat ldd "$(command -v qrencode)")" ||
    fail "qrencode does not load the installed libqrencode.so.4"
  LD_LIBRARY_PATH=$compat qrencode -o "$scratch/compat.png" "Kvadriks under qrencode"
  [ "$(zbarimg --nodbus --raw -q "$scratch/compat.png")" = "Kvadriks under qrencode" ] ||
    fail "qrencode's symbol on the installed libqrencode.so.4 does not decode to the text"
fi

# One program, two ways of finding the library; both must link the shared
# one from the scratch root and write a symbol that decodes to the text.
# ASCII only: the library writes no ECI, and decoders guess the character set.
text="Kvadriks consumer 0123456789 https://example.org/?q=1"
check() {
  local program=$1 linkage=$2 dir libs
  dir=$(dirname "$program")
  # Whole output first: grep -q would end the pipe early, and pipefail fail it.
  libs=$(LD_LIBRARY_PATH=$libdir ldd "$program")
  if [ "$linkage" = shared ]; then
    grep -q "$libdir/libkvadriks-qr.so" <<<"$libs" || fail "$program does not use the installed library"
  elif grep -q "libkvadriks-qr" <<<"$libs"; then
    fail "$program needs libkvadriks-qr.so though it links the static library"
  fi
  (cd "$dir" && LD_LIBRARY_PATH=$libdir "$program" "$text")
  [ "$(zbarimg --nodbus --raw -q "$dir/symbol.bmp")" = "$text" ] || fail "the symbol of $program does not decode to the text"
  # A typed exception crosses the library boundary.
  if (cd "$dir" && LD_LIBRARY_PATH=$libdir "$program" "$(printf '%03000d' 0 | tr 0 x)" 2>/dev/null); then
    fail "$program encoded a text too long for any symbol"
  fi
}

# The README shows the consumer as it is.
for f in CMakeLists.txt main.cpp; do
  perl -0777 -e 'my ($readme, $file) = map { local @ARGV = $_; <> } @ARGV; $file =~ s/^(?=.)/    /mg;
    exit(index($readme, $file) < 0)' "$top/README.md" "$top/tests/consumer/$f" ||
    fail "README.md does not show tests/consumer/$f as it is"
done

cmake -S "$top/tests/consumer" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$usr" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$scratch/cmake" >/dev/null
check "$scratch/cmake/qr_consumer" shared

# The same program on Kvadriks::qr_static.
cp -r "$top/tests/consumer" "$scratch/static-source"
sed -i 's/Kvadriks::qr)/Kvadriks::qr_static)/' "$scratch/static-source/CMakeLists.txt"
cmake -S "$scratch/static-source" -B "$scratch/static" -DCMAKE_PREFIX_PATH="$usr" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF >/dev/null
cmake --build "$scratch/static" >/dev/null
check "$scratch/static/qr_consumer" static

mkdir -p "$scratch/pkg-config"
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --define-variable=prefix="$usr" --cflags --libs kvadriks-qr)
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -o "$scratch/pkg-config/qr_consumer" "$top/tests/consumer/main.cpp" $flags
check "$scratch/pkg-config/qr_consumer" shared
echo "package check: ${#debs[@]} packages; the consumer builds, runs and decodes (CMake shared and static, pkg-config)"
