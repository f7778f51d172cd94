#!/usr/bin/env bash
# Regenerates the binary files of data/ with the project's own tools from
# their sources in tools/content/ and the generators' code. Run after changing
# a generator or a source.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j"$(nproc)" --target makeloading makemusic makegradient makescene settings \
  makeorn maketextures meshsheet

build/release/tools/makeloading data/loading/loading.jpg
build/release/tools/makemusic tools/content/nocturne.score data/music/nocturne.ogg
build/release/tools/makegradient tools/content/hos_gradient.stops data/hos_gradient.grad
mkdir -p data/scenes
build/release/tools/makescene tools/content/orn.scene data/scenes/orn.lwz
build/release/tools/settings compile tools/content/spireholm.settings data/spireholm.dat

# The mesh "orn" and every image texture; data/textures holds nothing else.
build/release/tools/makeorn data/models/orn.rmzh
rm -rf data/textures
build/release/tools/maketextures data/textures
# A contact sheet of the mesh's bins to look at (not committed).
mkdir -p build/content
source scripts/display.sh
with_display build/release/tools/meshsheet data/models/orn.rmzh build/content/orn-sheet.png
