#!/usr/bin/env bash
# Regenerates the binary files of data/ with the project's own tools: the
# loading screen's picture and the music. Run after changing a generator.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j"$(nproc)" --target makeloading makemusic

build/release/tools/makeloading data/loading/loading.jpg
build/release/tools/makemusic data/music/nocturne.ogg

# The mesh "orn" and every image texture; data/textures holds nothing else.
cmake --build build/release -j"$(nproc)" --target makeorn maketextures meshsheet
build/release/tools/makeorn data/models/orn.rmzh
rm -rf data/textures
build/release/tools/maketextures data/textures
# A contact sheet of the mesh's bins to look at (not committed).
mkdir -p build/content
source scripts/display.sh
with_display build/release/tools/meshsheet data/models/orn.rmzh build/content/orn-sheet.png
