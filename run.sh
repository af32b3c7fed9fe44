#!/usr/bin/env bash
# Installs what is missing, builds what runs and runs the application against
# the demo's stand-ins of tools/ (scripts/demo.sh): the API, wallet gateway and
# SMS stand-ins, and the video platform's central management and media
# stand-ins, so that the demo classroom (video password 12345) can be watched
# live. The media stand-in streams a clip that ffmpeg makes once. A stand-in
# whose port is taken listens on a free one, and the run says where.
#
# "./run.sh samples" runs the video platform's sample program instead, against
# the same platform stand-ins plus the device-management and alarm stand-ins
# (scripts/samples.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
mode=app
if [ "${1:-}" = samples ]; then
  mode=samples
  shift
fi
"$root/scripts/install-packages.sh"
build=${VT_BUILD_DIR:-$root/build}
# Compiled by clang, as test.sh's (scripts/packages.txt installs it): its front
# end takes about half of gcc's time over these headers and its precompiled
# headers serve every library. A compiler named by CC/CXX wins; a folder
# already configured keeps the compiler and build type it was made with.
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
  export CC=clang CXX=clang++
fi
# Only what runs (the application and the stand-ins' smoke client, or the
# sample program): the tests are ./test.sh's.
if [ "$mode" = samples ]; then
  VT_BUILD_DIR="$build" VT_TARGETS="vt_samples" "$root/scripts/build.sh"
  exec "$root/scripts/samples.sh" "$build" "$@"
fi
VT_BUILD_DIR="$build" VT_TARGETS="vt_app api_smoke" "$root/scripts/build.sh"
exec "$root/scripts/demo.sh" "$build" "$@"
