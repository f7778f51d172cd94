#!/usr/bin/env bash
# Regenerates the binary files of data/ with the project's own tools: the
# loading screen's picture and the music. Run after changing a generator.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j"$(nproc)" --target makeloading makemusic

build/release/tools/makeloading data/loading/loading.jpg
build/release/tools/makemusic data/music/nocturne.ogg
