#!/usr/bin/env bash
# Installs what is missing, builds, and runs what stands of the application
# against the demo stand-ins of tools/.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-packages.sh"
# Only the application and the stand-ins' smoke client: the tests are ./test.sh's.
VT_TARGETS="vt_app api_smoke" "$root/scripts/build.sh"
build=${VT_BUILD_DIR:-$root/build}
if [ -x "$root/scripts/demo.sh" ]; then
  exec "$root/scripts/demo.sh" "$build" "$@"
fi
echo "Built into $build. No runnable application yet; run ./test.sh for the tests."
