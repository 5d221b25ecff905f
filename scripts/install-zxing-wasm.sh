#!/usr/bin/env bash
# Installs the npm package zxing-wasm, the second decoder of the tests, into
# DIR (default build/zxing-wasm) with the reader script beside it. Does
# nothing when the locked version is already there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build/zxing-wasm}
src=$top/tests/support/zxing_wasm
mkdir -p "$dir"
cp "$src/read_symbols.mjs" "$dir/"
want=$(node -p "require('$src/package-lock.json').packages['node_modules/zxing-wasm'].version")
have=$(node -p "try { require('$dir/node_modules/zxing-wasm/package.json').version } catch { '' }")
if [[ "$have" != "$want" ]]; then
  cp "$src/package.json" "$src/package-lock.json" "$dir/"
  (cd "$dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
