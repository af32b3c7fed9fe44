#!/usr/bin/env bash
# Demo: starts the API stand-in with its demo data on loopback, runs the
# network smoke client against it, and stops the stand-in again.
#
# Usage: scripts/demo.sh <build-dir>
# The stand-in's port is "demo.api_port" of the settings file in $VT_SETTINGS
# (else config/demo.json, else config/settings.json), 18080 by default; when
# that port is taken the stand-in takes any free one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VT_BUILD_DIR:-$root/build}}
start_limit_s=10     # for the stand-in to report its port
smoke_limit_s=60     # for the whole smoke run

setting() {  # setting <dotted.key> <default>
  local files=()
  [ -n "${VT_SETTINGS:-}" ] && files+=("$VT_SETTINGS")
  files+=("$root/config/demo.json" "$root/config/settings.json")
  python3 - "$1" "$2" "${files[@]}" <<'EOF'
import json, sys
key, default, files = sys.argv[1], sys.argv[2], sys.argv[3:]
for path in files:
    try:
        value = json.load(open(path, encoding="utf-8"))
    except (OSError, ValueError):
        continue
    for part in key.split("."):
        value = value.get(part) if isinstance(value, dict) else None
    if value is not None:
        print(value)
        sys.exit(0)
print(default)
EOF
}

smoke="$build/tools/api_server/api_smoke"
if [ ! -x "$smoke" ]; then
  echo "demo: $smoke is missing; build first (scripts/build.sh)" >&2
  exit 1
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Starts the stand-in on the given port; sets server_pid and port, or fails.
start_server() {
  : >"$work/port"
  python3 "$root/tools/api_server/api_server.py" --port "$1" \
    --fixtures "$root/tools/api_server/demo" --journal "$work/journal.jsonl" \
    >"$work/port" 2>"$work/server.err" &
  server_pid=$!
  local tries=$((start_limit_s * 10))
  while [ "$tries" -gt 0 ]; do
    port=$(head -n1 "$work/port" 2>/dev/null || true)
    [ -n "$port" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
    tries=$((tries - 1))
  done
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  return 1
}

wanted=$(setting demo.api_port 18080)
if ! start_server "$wanted"; then
  echo "demo: port $wanted is not free; using any free port"
  start_server 0 || { echo "demo: the API stand-in did not start:" >&2; cat "$work/server.err" >&2; exit 1; }
fi
echo "demo: API stand-in on http://127.0.0.1:$port/ (demo data)"

status=0
timeout "$smoke_limit_s" "$smoke" "http://127.0.0.1:$port/" || status=$?
echo "demo: the stand-in received $(wc -l <"$work/journal.jsonl" 2>/dev/null || echo 0) requests"
exit "$status"
