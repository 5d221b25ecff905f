#!/usr/bin/env bash
# Compares the shared library's ABI with the baseline stored for its soname
# (packaging/abi/<soname>.xml) and fails on any change that breaks programs
# built against the baseline: such a change needs a new soname
# (KVADRIKS_QR_SOVERSION in CMakeLists.txt) and a new baseline.
#   scripts/abi-check.sh [build folder]            (default build/release)
#   scripts/abi-check.sh --update [build folder]   stores the baseline
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
update=0
if [ "${1:-}" = --update ]; then update=1; shift; fi
build=$(cd "${1:-$top/build/release}" && pwd)
lib=$build/libkvadriks-qr.so
[ -e "$lib" ] || { echo "abi check: no $lib" >&2; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
baseline=$top/packaging/abi/$soname.xml
# Everything the exported names reach; no paths of the build machine.
dump() {
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs "$lib" | sed "s|path='$top/|path='|"
}
if [ $update = 1 ]; then
  mkdir -p "$(dirname "$baseline")"
  dump >"$baseline"
  echo "abi check: baseline for $soname stored"
  exit 0
fi
if [ ! -e "$baseline" ]; then
  echo "abi check: no baseline for $soname; a new soname needs one: scripts/abi-check.sh --update" >&2
  exit 1
fi
# abidiff's status bits: 1 error, 2 usage, 4 a change, 8 an incompatible
# change (a name gone). Added names alone are no change here; a changed type
# or signature of a name that was there is one.
set +e
report=$(abidiff --no-added-syms "$baseline" "$lib" 2>&1)
status=$?
set -e
if (( status != 0 )); then
  echo "$report" >&2
  echo "abi check: $soname differs from its baseline; an incompatible change needs a new soname" \
    "(KVADRIKS_QR_SOVERSION) and baseline, or, while the soname is unreleased, a new baseline" \
    "(scripts/abi-check.sh --update)" >&2
  exit 1
fi
set +e
abidiff "$baseline" "$lib" >/dev/null 2>&1
status=$?
set -e
if (( status != 0 )); then
  echo "abi check: $soname adds to its baseline; store it again (scripts/abi-check.sh --update) to keep the additions"
else
  echo "abi check: $soname matches its baseline"
fi
