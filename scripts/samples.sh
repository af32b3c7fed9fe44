#!/usr/bin/env bash
# The sample program's demo: starts the video platform's stand-ins on loopback
# (scripts/standins.sh: central management, media, device management for PTZ
# and alarms) and opens the sample program with its form filled in to log in
# to them; stops the stand-ins when it ends. The program and the stand-ins run
# in the demo world's time zone (Shanghai's), as the application's demo does:
# the playback's range starts on the world's today, and the recordings' times
# and the alarms' are the world's.
#
# Usage: scripts/samples.sh <build-dir> [sample program options...]
# Each stand-in's port is a "demo" setting (cms_port 18110, media_port 18111,
# dms_port 18112, ads_port 18113; see scripts/demo.sh); a port that is taken
# is replaced by any free one, and the run says where. Without a display the
# program runs under Xvfb (or offscreen), writes
# <build-dir>/screenshots/samples-first-screen.png and exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VT_BUILD_DIR:-$root/build}}
[ "$#" -gt 0 ] && shift
. "$root/scripts/standins.sh"
settings_check
use_world_zone

app="$build/app/samples/vt_samples"
if [ ! -x "$app" ]; then
  echo "samples: $app is missing; the sample program is not built (Qt 6 missing?)" >&2
  exit 1
fi

platform_logs_folder "$build/demo"
logs=$platform_logs
trap standins_stop EXIT INT TERM
if ! platform_start "$logs" "$(setting demo.cms_port 18110)" "$(setting demo.media_port 18111)" \
    "$(setting demo.dms_port 18112)" "$(setting demo.ads_port 18113)"; then
  echo "samples: the video platform stand-ins did not start (logs in $logs); the sample program has nothing to log in to" >&2
  exit 1
fi
echo "demo: video platform stand-ins on 127.0.0.1:$cms_port (management), 127.0.0.1:$media_port (media)," \
  "127.0.0.1:$dms_port (device management) and 127.0.0.1:$ads_port (alarms)"

# The sample program's form, filled from these settings; the password is
# typed (and then kept in the keychain stand-in).
settings="$logs/samples_settings.json"
venue_user=$(venue_platform_field video_username)
printf '{"samples": {"server": "127.0.0.1", "port": %s, "user": "%s"}}\n' "$cms_port" "$venue_user" >"$settings"
echo "samples: log in as $venue_user with the password $(venue_platform_field video_password) (the stand-in's made-up account)"
VT_SETTINGS="$settings" program_show samples "$build/screenshots/samples-first-screen.png" "$app" "$@"
exit "$show_status"
