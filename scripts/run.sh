#!/usr/bin/env bash
# Sets up the machine, builds the demo and plays it. Options are passed to the
# program (see --help). Without a display nobody would see it play, so it is
# rendered into a video with its music instead (and a contact sheet of
# stills), on a virtual X server; the program prints where they are.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/display.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$(nproc)" --target nocturne

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: rendering the demo into capture/nocturne.mp4 (640 x 360 at 30 frames per second)."
  mkdir -p capture
  with_display build/release/nocturne --batch --size 640x360 --fps 30 \
    --capture capture/nocturne.mp4 --stills capture/stills "$@"
else
  build/release/nocturne "$@"
fi
