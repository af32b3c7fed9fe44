#!/usr/bin/env bash
# Installs what is missing, builds, and runs what stands of the application
# against the demo stand-ins of tools/: the API and wallet stand-ins (started
# by scripts/demo.sh), and the video platform's central management and media
# stand-ins, so that the demo classroom (video password 12345) can be watched
# live. The media stand-in streams a clip that ffmpeg makes once.
#
# "./run.sh samples" runs the video platform's sample program instead, against
# the same stand-ins plus the device-management and alarm stand-ins.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
mode=app
if [ "${1:-}" = samples ]; then
  mode=samples
  shift
fi
"$root/scripts/install-packages.sh"
# Only what runs (the application and the stand-ins' smoke client, or the
# sample program): the tests are ./test.sh's.
if [ "$mode" = samples ]; then
  VT_TARGETS="vt_samples" "$root/scripts/build.sh"
else
  VT_TARGETS="vt_app api_smoke" "$root/scripts/build.sh"
fi
build=${VT_BUILD_DIR:-$root/build}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# The demo venue's platform: the ports and account the demo world's online
# watch names (VENUE_PLATFORM in tools/api_server/demo/demo_world.py), made-up
# values the stand-ins accept.
cms_port=18110
media_port=18111
dms_port=18112
ads_port=18113
venue_user=demo-venue
venue_password=demo-venue-pw
media_token=77
platform_lifetime_s=86400

platform_pids=()
stop_platform() {
  for pid in "${platform_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_platform EXIT INT TERM

start_platform() {
  local clip="$build/demo/live_clip.h264" logs="$build/demo"
  mkdir -p "$logs"
  if [ ! -s "$clip" ]; then
    echo "demo: making the live classroom's clip with ffmpeg"
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc=size=352x288:rate=25" -t 20 \
      -c:v libx264 -bf 0 -g 5 -pix_fmt yuv420p -f h264 -y "$clip" || { rm -f "$clip"; return 1; }
  fi
  "$python" "$root/tools/media_server/media_server.py" --h264 "$clip" --port "$media_port" \
    --token "$media_token" --loop --lifetime "$platform_lifetime_s" >"$logs/media.out" 2>"$logs/media.err" &
  platform_pids+=($!)
  local cms_args=()
  if [ "$mode" = samples ]; then
    # The sample flow's PTZ and alarms: the central server names these two.
    "$python" "$root/tools/dms_server/dms_server.py" --port "$dms_port" --lifetime "$platform_lifetime_s" \
      >"$logs/dms.out" 2>"$logs/dms.err" &
    platform_pids+=($!)
    "$python" "$root/tools/ads_server/ads_server.py" --port "$ads_port" --lifetime "$platform_lifetime_s" \
      >"$logs/ads.out" 2>"$logs/ads.err" &
    platform_pids+=($!)
    printf '{"servers": {"4": [{"Id": "dms1", "TcpListenInfo": "127.0.0.1:%s"}], "16": [{"Id": "ads1", "TcpListenInfo": "127.0.0.1:%s"}]}}\n' \
      "$dms_port" "$ads_port" >"$logs/samples_cms.json"
    cms_args=(--script "$logs/samples_cms.json")
  fi
  "$python" "$root/tools/cms_server/cms_server.py" --port "$cms_port" --user "$venue_user" \
    --password "$venue_password" --media-url "rtsp://127.0.0.1:$media_port/live/1" \
    --media-token "$media_token" --lifetime "$platform_lifetime_s" "${cms_args[@]}" \
    >"$logs/cms.out" 2>"$logs/cms.err" &
  platform_pids+=($!)
  echo "demo: video platform stand-ins on 127.0.0.1:$cms_port (management) and :$media_port (media)"
}
start_platform || echo "demo: the video platform stand-ins did not start; the live view will show its error" >&2

# The sample program: its form filled from these settings; the password is
# typed (and then kept in the keychain stand-in).
run_samples() {
  local app="$build/app/samples/vt_samples" settings="$build/demo/samples_settings.json" status=0
  if [ ! -x "$app" ]; then
    echo "samples: $app is missing; the sample program is not built (Qt 6 missing?)" >&2
    return 1
  fi
  printf '{"samples": {"server": "127.0.0.1", "port": %s, "user": "%s"}}\n' "$cms_port" "$venue_user" >"$settings"
  echo "samples: log in as $venue_user with the password $venue_password (the stand-in's made-up account)"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    VT_SETTINGS="$settings" "$app" "$@" || status=$?
    return "$status"
  fi
  local shot="$build/screenshots/samples-first-screen.png"
  mkdir -p "$(dirname "$shot")"
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "samples: no display; running the sample program under Xvfb"
    VT_SETTINGS="$settings" timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" \
      "$app" --screenshot "$shot" --screenshot-delay 2000 "$@" || status=$?
  else
    echo "samples: no display and no xvfb-run; drawing offscreen"
    VT_SETTINGS="$settings" QT_QPA_PLATFORM=offscreen timeout 60 \
      "$app" --screenshot "$shot" --screenshot-delay 2000 "$@" || status=$?
  fi
  [ "$status" -eq 0 ] && echo "samples: first screen written to $shot"
  return "$status"
}
if [ "$mode" = samples ]; then
  status=0
  run_samples "$@" || status=$?
  exit "$status"
fi

if [ -x "$root/scripts/demo.sh" ]; then
  status=0
  "$root/scripts/demo.sh" "$build" "$@" || status=$?
  exit "$status"
fi
echo "Built into $build. No runnable application yet; run ./test.sh for the tests."
