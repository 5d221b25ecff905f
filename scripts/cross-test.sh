#!/usr/bin/env bash
# Builds the encoder and image libraries with Debian's cross compilers and
# runs their GoogleTest-only tests under qemu-user, and libqrencode.so.4's
# byte-order tests: aarch64 and s390x (big-endian).
#   scripts/cross-test.sh [arch ...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=${KVADRIKS_JOBS:-$(nproc)}
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(aarch64 s390x)
for arch in "${archs[@]}"; do
  build="build/cross-$arch"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVADRIKS_CROSS_TESTS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchains/$arch-linux-gnu.cmake"
  cmake --build "$build" -j "$jobs" --target cross_tests cross_qrencode_tests
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
done
