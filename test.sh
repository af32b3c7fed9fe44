#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then builds
# the video platform again under ThreadSanitizer and runs its tests there
# (VT_SKIP_TSAN=1 leaves that second pass out); last it builds the fuzz targets
# under AddressSanitizer and UndefinedBehaviorSanitizer and replays every corpus
# (VT_SKIP_ASAN=1 leaves that third pass out).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
jobs=${VT_JOBS:-$(nproc)}
"$root/scripts/install-packages.sh"
"$root/scripts/build.sh"
build=${VT_BUILD_DIR:-$root/build}
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

if [ "${VT_SKIP_TSAN:-0}" != "1" ]; then
  echo "== platform tests under ThreadSanitizer"
  VT_BUILD_DIR="$build-tsan" "$root/scripts/build.sh" -DVT_TSAN=ON \
    -DVT_MODULE_FILTER='^(kit/(foundation|crypto|media)|platform/.*)$'
  ctest --test-dir "$build-tsan" -L platform --output-on-failure -j "$jobs" --timeout 900
fi

if [ "${VT_SKIP_ASAN:-0}" != "1" ]; then
  echo "== fuzz corpora under AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S "$root" -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_SANITIZE=ON >/dev/null
  cmake --build "$build-asan" -j "$jobs" --target fuzz_targets
  ctest --test-dir "$build-asan" -L fuzz --output-on-failure -j "$jobs" --timeout 600
fi
