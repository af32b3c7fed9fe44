#!/usr/bin/env bash
# Installs what is missing, builds everything (build type CI: no optimisation,
# no debug information, compiled by clang) and runs every test; then the
# sanitizer passes, each in a build folder of its own beside the first:
#   tsan: the tests labelled "threads" (platform tests that start threads),
#         built and run under ThreadSanitizer (VT_SKIP_TSAN=1 leaves it out);
#   asan: the fuzz targets built under AddressSanitizer and
#         UndefinedBehaviorSanitizer, replaying every corpus (VT_SKIP_ASAN=1
#         leaves it out).
# The CI build lives apart from the developers' and run.sh's build/ (another
# build type): build-ci/, or $VT_CI_BUILD_DIR; VT_BUILD_TYPE overrides its type.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
jobs=${VT_JOBS:-$(nproc)}
# Each phase begins with a line "ci-phase: <name> <seconds since the epoch>"
# and the run ends with "ci-phase: end ...": scripts/ci-phases.sh reads a
# run's log and prints how long each phase took.
phase() { echo "ci-phase: $1 $(date +%s)"; }
phase packages
build=${VT_CI_BUILD_DIR:-$root/build-ci}
export VT_BUILD_TYPE=${VT_BUILD_TYPE:-CI}
"$root/scripts/install-packages.sh"
# The CI folders are compiled by clang (scripts/packages.txt installs it): its
# front end takes about half of gcc's time over these headers, and a CI run is
# mostly compiling. A compiler named by CC/CXX wins; a folder already
# configured keeps the compiler it was made with.
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
  export CC=clang CXX=clang++
fi
phase build
VT_BUILD_DIR="$build" "$root/scripts/build.sh"
phase tests
# Much of this pass's time the tests wait on their stand-ins and clocks (two
# cores measured about half busy while two ran): at least four run at once.
ctest --test-dir "$build" --output-on-failure -j "$(( jobs < 4 ? 4 : jobs ))" --timeout 600

# sanitizer_pass NAME SKIP_VARIABLE LABEL TIMEOUT CMAKE_ARGS...
#   Builds $build-NAME with the given configure arguments (only what the
#   tests there need) and runs its tests carrying LABEL.
sanitizer_pass() {
  local name=$1 skip=$2 label=$3 timeout=$4
  shift 4
  if [ "${!skip:-0}" = "1" ]; then return 0; fi
  echo "== tests labelled $label under $name"
  phase "$name-build"
  VT_BUILD_DIR="$build-$name" "$root/scripts/build.sh" "$@"
  phase "$name-tests"
  ctest --test-dir "$build-$name" -L "$label" --output-on-failure -j "$jobs" --timeout "$timeout"
}

sanitizer_pass tsan VT_SKIP_TSAN threads 900 -DVT_TSAN=ON \
  -DVT_MODULE_FILTER='^(kit/(foundation|crypto|media|net)|platform/.*|messaging)$'

if [ "${VT_SKIP_ASAN:-0}" != "1" ]; then
  echo "== fuzz corpora under AddressSanitizer and UndefinedBehaviorSanitizer"
  phase asan-build
  cmake -S "$root" -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE="$VT_BUILD_TYPE" -DVT_SANITIZE=ON >/dev/null
  cmake --build "$build-asan" -j "$jobs" --target fuzz_targets
  phase asan-tests
  ctest --test-dir "$build-asan" -L fuzz --output-on-failure -j "$jobs" --timeout 600
fi
phase end
