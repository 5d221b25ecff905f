#!/usr/bin/env bash
# Installs what is missing, builds the phone app and starts it on the desktop:
#   ./scripts/run.sh [FILE]
# With FILE, the phone starts with that text file's text.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 1 ]; then
  echo "usage: $0 [FILE]" >&2
  exit 2
fi
file=""
if [ $# -eq 1 ]; then
  if [ ! -r "$1" ] || [ -d "$1" ]; then
    echo "run.sh: cannot read the text file '$1'" >&2
    exit 2
  fi
  file=$(realpath "$1")
fi
cd "$top"
"$top/scripts/install-deps.sh"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target kvadriks
program="$top/build/release/app/kvadriks"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: built $program, but there is no display to show the phone on" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Run it from a desktop session:" >&2
  echo "  $program${file:+ '$file'}" >&2
  exit 1
fi
if [ -n "$file" ]; then
  exec "$program" "$file"
fi
exec "$program"
