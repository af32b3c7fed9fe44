#!/usr/bin/env bash
# Installs what is missing, builds, and runs what stands of the application
# against the demo stand-ins of tools/: the API and wallet stand-ins (started
# by scripts/demo.sh), and the video platform's central management and media
# stand-ins, so that the demo classroom (video password 12345) can be watched
# live. The media stand-in streams a clip that ffmpeg makes once.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-packages.sh"
# Only the application and the stand-ins' smoke client: the tests are ./test.sh's.
VT_TARGETS="vt_app api_smoke" "$root/scripts/build.sh"
build=${VT_BUILD_DIR:-$root/build}

# The demo venue's platform: the ports and account the demo's online_watch
# reply names (tools/api_server/demo), made-up values the stand-ins accept.
cms_port=18110
media_port=18111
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
  python3 "$root/tools/media_server/media_server.py" --h264 "$clip" --port "$media_port" \
    --token "$media_token" --loop --lifetime "$platform_lifetime_s" >"$logs/media.out" 2>"$logs/media.err" &
  platform_pids+=($!)
  python3 "$root/tools/cms_server/cms_server.py" --port "$cms_port" --user "$venue_user" \
    --password "$venue_password" --media-url "rtsp://127.0.0.1:$media_port/live/1" \
    --media-token "$media_token" --lifetime "$platform_lifetime_s" >"$logs/cms.out" 2>"$logs/cms.err" &
  platform_pids+=($!)
  echo "demo: video platform stand-ins on 127.0.0.1:$cms_port (management) and :$media_port (media)"
}
start_platform || echo "demo: the video platform stand-ins did not start; the live view will show its error" >&2

if [ -x "$root/scripts/demo.sh" ]; then
  status=0
  "$root/scripts/demo.sh" "$build" "$@" || status=$?
  exit "$status"
fi
echo "Built into $build. No runnable application yet; run ./test.sh for the tests."
