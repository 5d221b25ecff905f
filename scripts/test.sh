#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite,
# then once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh"
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The second decoder of the tests, shared by both builds; without node its tests skip.
wasm=()
if command -v node >/dev/null; then
  "$top/scripts/install-zxing-wasm.sh" "$top/build/zxing-wasm"
  wasm=(-DKVADRIKS_ZXING_WASM_DIR="$top/build/zxing-wasm")
fi

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr "${wasm[@]}"
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"
# The encoder and image tests again on each kernel path (a path the
# processor lacks gives its best one).
for isa in portable sse2 avx2 avx512; do
  KVADRIKS_ISA=$isa ctest --test-dir build/release --output-on-failure -j "$jobs" -L 'encoder|image'
done
# The Debian packages, and a program built against what they install.
"$top/scripts/package-check.sh" build/release
# The shared library's ABI against its soname's baseline; the library as a
# subdirectory of another project.
"$top/scripts/abi-check.sh" build/release
"$top/scripts/library-check.sh"

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKVADRIKS_SANITIZE=ON "${wasm[@]}"
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# The encoder and image tests built for aarch64 and s390x (big-endian), under qemu-user.
"$top/scripts/cross-test.sh"

# Each fuzzer for a minute, from the committed seeds.
"$top/scripts/fuzz.sh" 60
