#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $VT_BUILD_DIR) with the build
# type $VT_BUILD_TYPE (RelWithDebInfo; test.sh uses CI: no optimisation, no
# debug information). Further arguments go to the configure step. Shared by
# run.sh and test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BUILD_DIR:-$root/build}
jobs=${VT_JOBS:-$(nproc)}
type=${VT_BUILD_TYPE:-RelWithDebInfo}
# Configure every time: module folders join the build when their CMakeLists.txt
# appears, which an existing build tree would not notice on its own.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
# VT_TARGETS limits the build to those targets (./run.sh builds only what it runs).
targets=()
for t in ${VT_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "$jobs" "${targets[@]}"
