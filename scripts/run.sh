#!/usr/bin/env bash
# Installs what is missing, builds, and writes an example symbol with kvadriks-encode.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target kvadriks-encode
build/release/cli/kvadriks-encode -l H -o hello.bmp "Hello, 世界"
echo "wrote hello.bmp"
