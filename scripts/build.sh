#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $VT_BUILD_DIR) with the build
# type $VT_BUILD_TYPE: by default the type the folder was configured with, and
# Run for a new folder (-O2 without debug information; test.sh uses CI: no
# optimisation, no debug information; cmake/VtBuildSpeed.cmake). Further
# arguments go to the configure step. Shared by run.sh and test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BUILD_DIR:-$root/build}
jobs=${VT_JOBS:-$(nproc)}
# A folder keeps its type unless one is named: going back and forth would
# rebuild everything each time.
configured=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
type=${VT_BUILD_TYPE:-${configured:-Run}}
# Configure every time: module folders join the build when their CMakeLists.txt
# appears, which an existing build tree would not notice on its own.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
# VT_TARGETS limits the build to those targets (./run.sh builds only what it runs).
targets=()
for t in ${VT_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
