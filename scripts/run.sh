#!/usr/bin/env bash
# Sets up the machine, builds the demo and plays it. Options are passed to the
# program (see --help). Without a display it plays on a virtual X server in
# batch mode, writing log.txt as usual.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/display.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)" --target nocturne

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: playing on a virtual X server in batch mode."
  with_display build/release/nocturne --batch "$@"
else
  build/release/nocturne "$@"
fi
