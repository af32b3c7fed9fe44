#!/usr/bin/env bash
# Demo: starts the demo's stand-ins on loopback (scripts/standins.sh): the
# video platform's management and media stand-ins (the demo classroom's live
# view), the API stand-in and the wallet gateway stand-in with their demo
# data, and the SMS stand-in that plays the user's phone (the SMS codes of
# bank-card payments and bindings show in this terminal, and as desktop
# notices where notify-send is installed); runs the network smoke client
# against the API, opens the application against them, and stops the
# stand-ins again when the application ends. The demo's photo album gets the
# demo's pictures when it holds none (scripts/demo_album.py).
#
# Usage: scripts/demo.sh <build-dir> [application options...]
# With a display the application opens in a phone-sized window until it is
# closed. Without one it runs under Xvfb (or, lacking xvfb-run, on Qt's
# offscreen platform), writes a screenshot of the first screen to
# <build-dir>/screenshots/first-screen.png and exits.
# Each stand-in's port is a "demo" setting of the settings file in
# $VT_SETTINGS (else config/demo.json, else config/settings.json): api_port
# (18080 by default), gateway_port (18090), cms_port (18110) and media_port
# (18111); the SMS stand-in takes any free port. When a port is taken its
# stand-in takes any free one, the run says where, and the application
# follows: its addresses are moved to the API and gateway stand-ins' ports,
# and the API stand-in's online watch names the management stand-in's. A
# video platform stand-in that does not start is said, and the application
# runs without it. The application runs in the demo world's time zone,
# Shanghai's.
# The run's folder (said at the start) holds the stand-ins' journals and
# output, the application's settings and the control files of the stand-ins:
# the API stand-in's control file and the control tokens of its and the wallet
# gateway's control pages, and the video platform stand-ins' control pipes
# (their journals and logs stay in <build-dir>/demo). It goes when the
# application ends; with VT_DEMO_KEEP=<folder> its files (but the wallet
# partner's key) and the video platform's journals and logs are copied there
# first. The run ends with the application's exit status, and says it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VT_BUILD_DIR:-$root/build}}
[ "$#" -gt 0 ] && shift
smoke_limit_s=60     # for the whole smoke run
. "$root/scripts/standins.sh"
settings_check

smoke="$build/tools/api_server/api_smoke"
if [ ! -x "$smoke" ]; then
  echo "demo: $smoke is missing; build first (scripts/build.sh)" >&2
  exit 1
fi

keep=${VT_DEMO_KEEP:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/vt-demo.XXXXXX")
sms_echo_pid=""
# The stand-ins' logs: the video platform's stay in the build folder, for a
# look at why the live view failed; the others' go with the run.
platform_logs_folder "$build/demo"
logs=$platform_logs
# keep_run: the run's files (but the partner's key, a secret of the run) and
# the video platform's journals and logs, copied to $keep.
keep_run() {
  local f
  if ! (umask 077 && mkdir -p "$keep/platform"); then
    echo "demo: the run's files could not be kept in $keep" >&2
    return 0
  fi
  for f in "$work"/*; do
    [ -f "$f" ] && [ "${f##*/}" != partner_key ] && cp -p "$f" "$keep/"
  done
  for f in "$logs"/*.jsonl "$logs"/*.out "$logs"/*.err; do
    [ -f "$f" ] && cp -p "$f" "$keep/platform/"
  done
  echo "demo: this run's journals and control files are kept in $keep"
}
cleanup() {
  if [ -n "$sms_echo_pid" ] && kill -0 "$sms_echo_pid" 2>/dev/null; then
    kill "$sms_echo_pid" 2>/dev/null || true
    wait "$sms_echo_pid" 2>/dev/null || true
  fi
  standins_stop
  if [ -n "$keep" ]; then keep_run || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
echo "demo: this run's journals and control files are in $work (until the application ends${keep:+; then kept in $keep})"

# The video platform the demo classroom is watched through. Without it the
# application runs all the same; its live view then says it cannot connect.
platform_controls=$work
if platform_start "$logs" "$(setting demo.cms_port 18110)" "$(setting demo.media_port 18111)"; then
  echo "demo: video platform stand-ins on 127.0.0.1:$cms_port (management) and 127.0.0.1:$media_port (media)"
else
  cms_port=""
  echo "demo: the live view (陪读) cannot reach the video platform in this run (logs in $logs)" >&2
fi

union_salt=$(setting app.union_login_salt "")

# The wallet partner's host key, made for this run and handed to the API
# stand-in (which signs the wallet's order bodies and registers new users'
# members with it) and the wallet gateway stand-in in a file only this user
# can read; the repository holds none, so nobody else can register the
# members of users still to come.
partner_key_file="$work/partner_key"
(umask 077 && "$python" -c 'import secrets; print(secrets.token_hex(16))' >"$partner_key_file")

# The API stand-in's control page (which moves the world's clock) answers only
# this start-up's token, kept in a file only this user can read.
api_token=$("$python" -c 'import secrets; print(secrets.token_hex(16))')
(umask 077 && printf '%s\n' "$api_token" >"$work/api_control_token")

wanted=$(setting demo.api_port 18080)
standin_start "API stand-in" "$wanted" "$work/server" \
  env API_SERVER_CONTROL_TOKEN="$api_token" \
  "$python" "$root/tools/api_server/api_server.py" --port "{port}" \
  --fixtures "$root/tools/api_server/demo" --journal "$work/journal.jsonl" --control "$work/api_control.json" \
  --accounts "$root/tools/api_server/account/users.json" --union-login-salt "$union_salt" \
  --partner-key-file "$partner_key_file" || exit 1
port=$standin_port
echo "demo: API stand-in on http://127.0.0.1:$port/ (demo data; control token in $work/api_control_token)"

# The SMS stand-in (any free port): its first line is its port, every later one
# a text message, echoed here as a phone would show it.
standin_start "SMS stand-in" 0 "$work/sms" \
  "$python" "$root/tools/sms_standin/sms_standin.py" --port "{port}" --journal "$work/sms.jsonl" || exit 1
sms_port=$standin_port
tail -n +2 -f "$work/sms.out" | sed -u 's/^/demo: /' &
sms_echo_pid=$!
echo "demo: SMS stand-in on http://127.0.0.1:$sms_port/ (every SMS code appears here)"

# The wallet gateway stand-in. Its control page answers only requests
# carrying this start-up's token, kept in a file only this user can read (for
# a developer's own look); no other local process can change the gateway or
# read its state.
gateway_token=$("$python" -c 'import secrets; print(secrets.token_hex(16))')
(umask 077 && printf '%s\n' "$gateway_token" >"$work/gateway_control_token")
gateway_wanted=$(setting demo.gateway_port 18090)
standin_start "wallet gateway stand-in" "$gateway_wanted" "$work/gateway" \
  env WALLET_GATEWAY_CONTROL_TOKEN="$gateway_token" \
  "$python" "$root/tools/wallet_gateway/wallet_gateway.py" --port "{port}" \
  --data "$root/tools/wallet_gateway/demo/gateway.json" --journal "$work/gateway.jsonl" \
  --partner-key-file "$partner_key_file" --sms-url "http://127.0.0.1:$sms_port/sms" || exit 1
gateway_port=$standin_port
echo "demo: wallet gateway stand-in on http://127.0.0.1:$gateway_port/ (control token in $work/gateway_control_token)"
# New users of the API stand-in get their wallet member at this gateway; its
# SMS codes (registration, password reset, phone change) go to the SMS
# stand-in; the online watch of a video password names the management
# stand-in where it listens (the world's venue platform, on this run's port).
"$python" - "$port" "$gateway_port" "$sms_port" "$cms_port" "$venue_platform_file" "$work/api_control_token" <<'EOF'
import json, sys, urllib.request
api, gateway, sms, cms, platform_file, token_file = sys.argv[1:7]
with open(token_file, encoding="utf-8") as f:
    token = f.read().strip()
doc = {"wallet_gateway": "http://127.0.0.1:%s" % gateway, "sms_url": "http://127.0.0.1:%s/sms" % sms}
if cms:
    with open(platform_file, encoding="utf-8") as f:
        doc["venue_platform"] = dict(json.load(f)["venue_platform"], video_ip="127.0.0.1", video_port=cms)
body = json.dumps(doc).encode()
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
# The demo's photo album (the setting device.photo_album, else Pictures under
# the data root): the demo's own pictures when it holds none, for the roads
# that need a picture (a course's, a teacher's, a certificate, the avatar).
if album=$("$python" "$root/scripts/demo_album.py" --root "$root" --settings "$settings"); then
  if [ "${album##* }" != 0 ]; then
    echo "demo: the photo album ${album% *} has the demo's ${album##* } pictures"
  fi
else
  echo "demo: the photo album could not be filled; a picture then comes from its folder only" >&2
fi
if [ "$port" != "$wanted" ]; then
  echo "demo: the application's API, search, picture, upload and Wi-Fi addresses point at port $port"
fi
if [ "$gateway_port" != "$gateway_wanted" ]; then
  echo "demo: the application's wallet gateway address points at port $gateway_port"
fi
if [ -n "$cms_port" ] && [ "$cms_port" != "$(setting demo.cms_port 18110)" ]; then
  echo "demo: the live view is told the video platform's port $cms_port (the API stand-in's online watch)"
fi

# The application's calendar: "today" and "tomorrow" are the world's.
use_world_zone

VT_SETTINGS="$settings" program_show demo "$build/screenshots/first-screen.png" "$app" "$@"
status=$show_status
requests=0
[ -f "$work/journal.jsonl" ] && requests=$(wc -l <"$work/journal.jsonl")
echo "demo: the stand-in received $requests requests"
echo "demo: the application ended with exit status $status"
exit "$status"
