#!/usr/bin/env bash
# Demo: starts the API stand-in and the wallet gateway stand-in with their demo
# data on loopback, and the SMS stand-in that plays the user's phone (the SMS
# codes of bank-card payments and bindings show in this terminal, and as
# desktop notices where notify-send is installed); runs the network smoke
# client against the API, opens the application against them, and stops the
# stand-ins again when the application ends.
#
# Usage: scripts/demo.sh <build-dir> [application options...]
# With a display the application opens in a phone-sized window until it is
# closed. Without one it runs under Xvfb (or, lacking xvfb-run, on Qt's
# offscreen platform), writes a screenshot of the first screen to
# <build-dir>/screenshots/first-screen.png and exits.
# The stand-in's port is "demo.api_port" of the settings file in $VT_SETTINGS
# (else config/demo.json, else config/settings.json), 18080 by default; when
# that port is taken the stand-in takes any free one, and the application's
# addresses are moved to it. The gateway's port is "demo.gateway_port" (18090
# by default), chosen the same way. The application runs in the demo world's
# time zone, Shanghai's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VT_BUILD_DIR:-$root/build}}
[ "$#" -gt 0 ] && shift
start_limit_s=10     # for the stand-in to report its port
smoke_limit_s=60     # for the whole smoke run
shot_limit_s=60      # for a headless run to write its screenshot
shot_delay_ms=2000   # how long the first screen settles before the screenshot
# The distribution's interpreter: it has Debian's modules (the stand-ins need
# them) and starts at once, where a version manager's shim on PATH takes about
# a second a call.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

setting() {  # setting <dotted.key> <default>
  local files=()
  [ -n "${VT_SETTINGS:-}" ] && files+=("$VT_SETTINGS")
  files+=("$root/config/demo.json" "$root/config/settings.json")
  "$python" - "$1" "$2" "${files[@]}" <<'EOF'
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

# A settings file that cannot be read would silently fall back to the demo
# settings: say so and stop instead.
if [ -n "${VT_SETTINGS:-}" ]; then
  if ! problem=$("$python" - "$VT_SETTINGS" 2>&1 <<'EOF'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        doc = json.load(f)
except (OSError, ValueError) as e:
    raise SystemExit(str(e))
if not isinstance(doc, dict):
    raise SystemExit("it holds no JSON object")
EOF
  ); then
    echo "demo: the settings file VT_SETTINGS=$VT_SETTINGS cannot be used: $problem" >&2
    exit 1
  fi
fi

smoke="$build/tools/api_server/api_smoke"
if [ ! -x "$smoke" ]; then
  echo "demo: $smoke is missing; build first (scripts/build.sh)" >&2
  exit 1
fi

work=$(mktemp -d)
server_pid=""
gateway_pid=""
sms_pid=""
sms_echo_pid=""
cleanup() {
  for pid in "$sms_echo_pid" "$server_pid" "$gateway_pid" "$sms_pid"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

union_salt=$(setting app.union_login_salt "")

# The API stand-in's control page (which moves the world's clock) answers only
# this start-up's token, kept in a file only this user can read.
api_token=$("$python" -c 'import secrets; print(secrets.token_hex(16))')
(umask 077 && printf '%s\n' "$api_token" >"$work/api_control_token")

# Starts the stand-in on the given port; sets server_pid and port, or fails.
start_server() {
  : >"$work/port"
  API_SERVER_CONTROL_TOKEN="$api_token" \
  "$python" "$root/tools/api_server/api_server.py" --port "$1" \
    --fixtures "$root/tools/api_server/demo" --journal "$work/journal.jsonl" \
    --accounts "$root/tools/api_server/account/users.json" --union-login-salt "$union_salt" \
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
echo "demo: API stand-in on http://127.0.0.1:$port/ (demo data; control token in $work/api_control_token)"

# The SMS stand-in (any free port): its first line is its port, every later one
# a text message, echoed here as a phone would show it.
: >"$work/sms.out"
"$python" "$root/tools/sms_standin/sms_standin.py" --journal "$work/sms.jsonl" \
  >"$work/sms.out" 2>"$work/sms.err" &
sms_pid=$!
sms_port=""
tries=$((start_limit_s * 10))
while [ -z "$sms_port" ] && [ "$tries" -gt 0 ] && kill -0 "$sms_pid" 2>/dev/null; do
  sms_port=$(head -n1 "$work/sms.out" 2>/dev/null || true)
  [ -n "$sms_port" ] || sleep 0.1
  tries=$((tries - 1))
done
if [ -z "$sms_port" ]; then
  echo "demo: the SMS stand-in did not start:" >&2; cat "$work/sms.err" >&2; exit 1
fi
tail -n +2 -f "$work/sms.out" | sed -u 's/^/demo: /' &
sms_echo_pid=$!
echo "demo: SMS stand-in on http://127.0.0.1:$sms_port/ (every SMS code appears here)"

# The wallet gateway stand-in: on its port, else on any free one. Its control
# page answers only requests carrying this start-up's token, kept in a file
# only this user can read (for a developer's own look); no other local
# process can change the gateway or read its state.
gateway_token=$("$python" -c 'import secrets; print(secrets.token_hex(16))')
(umask 077 && printf '%s\n' "$gateway_token" >"$work/gateway_control_token")
start_gateway() {
  : >"$work/gateway_port"
  WALLET_GATEWAY_CONTROL_TOKEN="$gateway_token" \
  "$python" "$root/tools/wallet_gateway/wallet_gateway.py" --port "$1" \
    --data "$root/tools/wallet_gateway/demo/gateway.json" --journal "$work/gateway.jsonl" \
    --sms-url "http://127.0.0.1:$sms_port/sms" \
    >"$work/gateway_port" 2>"$work/gateway.err" &
  gateway_pid=$!
  local tries=$((start_limit_s * 10))
  while [ "$tries" -gt 0 ]; do
    gateway_port=$(head -n1 "$work/gateway_port" 2>/dev/null || true)
    [ -n "$gateway_port" ] && return 0
    kill -0 "$gateway_pid" 2>/dev/null || break
    sleep 0.1
    tries=$((tries - 1))
  done
  gateway_pid=""
  return 1
}
if ! start_gateway "$(setting demo.gateway_port 18090)" && ! start_gateway 0; then
  echo "demo: the wallet gateway stand-in did not start:" >&2; cat "$work/gateway.err" >&2; exit 1
fi
echo "demo: wallet gateway stand-in on http://127.0.0.1:$gateway_port/ (control token in $work/gateway_control_token)"
# New users of the API stand-in get their wallet member at this gateway; its
# SMS codes (registration, password reset, phone change) go to the SMS stand-in.
"$python" - "$port" "$gateway_port" "$sms_port" "$work/api_control_token" <<'EOF'
import json, sys, urllib.request
api, gateway, sms, token_file = sys.argv[1:5]
with open(token_file, encoding="utf-8") as f:
    token = f.read().strip()
body = json.dumps({"wallet_gateway": "http://127.0.0.1:%s" % gateway,
                   "sms_url": "http://127.0.0.1:%s/sms" % sms}).encode()
urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:%s/__control" % api, data=body, method="POST",
                                              headers={"X-Control-Token": token}),
                       timeout=10).close()
EOF

status=0
smoke_out=$(timeout "$smoke_limit_s" "$smoke" "http://127.0.0.1:$port/" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$smoke_out" >&2
  echo "demo: the smoke run failed ($status)" >&2
  exit "$status"
fi
echo "demo: the stand-in answers (smoke check passed)"

app="$build/app/vt_app"
if [ ! -x "$app" ]; then
  echo "demo: $app is missing; the application is not built (Qt 6 missing?)" >&2
  exit 1
fi

# The application's settings: the defaults, the demo settings, then the file in
# $VT_SETTINGS, with every demo address pointing at the stand-ins where they
# listen (scripts/demo_settings.py).
settings="$work/settings.json"
extra_settings=()
[ -n "${VT_SETTINGS:-}" ] && extra_settings=(--extra "$VT_SETTINGS")
"$python" "$root/scripts/demo_settings.py" --root "$root" --out "$settings" \
  --api-port "$port" --gateway-port "$gateway_port" "${extra_settings[@]}"
if [ "$port" != "$wanted" ]; then
  echo "demo: the application's API, search, picture, upload and Wi-Fi addresses point at port $port"
fi

# The demo world counts its days and hours in Shanghai (world_clock.py of the
# API stand-in): the application runs in the same zone, so that its calendar's
# "today" and "tomorrow" are the world's whatever the machine's zone. Without
# the time-zone database the same zone is given by its offset (UTC+8, no
# summer time since 1991).
world_zone=Asia/Shanghai
[ -e "/usr/share/zoneinfo/$world_zone" ] || world_zone=CST-8
export TZ="$world_zone"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: opening the application (close its window to end the demo)"
  VT_SETTINGS="$settings" "$app" "$@" || status=$?
else
  shots="$build/screenshots"
  mkdir -p "$shots"
  shot="$shots/first-screen.png"
  rm -f "$shot"
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "demo: no display; running the application under Xvfb"
    VT_SETTINGS="$settings" timeout "$shot_limit_s" xvfb-run -a -s "-screen 0 1280x1024x24" \
      "$app" --screenshot "$shot" --screenshot-delay "$shot_delay_ms" "$@" || status=$?
  else
    echo "demo: no display and no xvfb-run; drawing offscreen"
    VT_SETTINGS="$settings" QT_QPA_PLATFORM=offscreen timeout "$shot_limit_s" \
      "$app" --screenshot "$shot" --screenshot-delay "$shot_delay_ms" "$@" || status=$?
  fi
  if [ -f "$shot" ]; then
    echo "demo: screenshot of the first screen: $shot"
  else
    echo "demo: the application wrote no screenshot" >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
echo "demo: the stand-in received $(wc -l <"$work/journal.jsonl" 2>/dev/null || echo 0) requests"
exit "$status"
