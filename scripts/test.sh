#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: once in an
# optimised build and once with AddressSanitizer and UndefinedBehaviorSanitizer.
# GL tests need a display; without one they run on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/display.sh

jobs=$(nproc)
run_suite() {
  local build_dir=$1
  shift
  cmake -S . -B "$build_dir" "$@"
  cmake --build "$build_dir" -j"$jobs"
  (cd "$build_dir" && with_display ctest --output-on-failure -j"$jobs" --timeout 900)
}

run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNE_WERROR=ON
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DNOCTURNE_SANITIZE=ON -DNOCTURNE_BENCH=OFF -DNOCTURNE_WERROR=ON
