#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh"
build=${VT_BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure -j "${VT_JOBS:-$(nproc)}" --timeout 600
