# Starting the demo's stand-ins, sourced by scripts/demo.sh (the application's
# demo) and scripts/samples.sh (the sample program's). Every stand-in of
# tools/ prints the port it listens on as its first line: each is asked for
# the demo's port first and, when it cannot start there (the port is taken),
# for any free one; the run says where each went, or plainly that it did not
# start and why.
#
# Also shows the program the stand-ins serve (program_show).
#
# Needs: $root (the repository).

# The distribution's interpreter: it has Debian's modules (the stand-ins need
# them) and starts at once, where a version manager's shim on PATH takes about
# a second a call.
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# setting <dotted.key> <default>: the value in the file in $VT_SETTINGS, else
# config/demo.json, else config/settings.json, else the default.
setting() {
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

# settings_check: a settings file that cannot be read would silently fall
# back to the demo settings: says so and stops instead.
settings_check() {
  [ -n "${VT_SETTINGS:-}" ] || return 0
  local problem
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
}

# use_world_zone: the demo world counts its days and hours in Shanghai
# (world_clock.py of the API stand-in): the programs and the stand-ins run in
# the same zone (TZ), so that "today" is the world's whatever the machine's
# zone. Without the time-zone database the same zone is given by its offset
# (UTC+8, no summer time since 1991).
use_world_zone() {
  local zone=Asia/Shanghai
  [ -e "/usr/share/zoneinfo/$zone" ] || zone=CST-8
  export TZ="$zone"
}

standin_pids=()       # every stand-in started, for standins_stop
standin_limit_s=30    # for a stand-in to report its port (a loaded machine is slow to start Python)
standin_input=/dev/null  # the next stand-in's standard input (a control pipe, see control_pipe)

# standin_start <label> <wanted port> <log prefix> <command...>
#   Starts the stand-in the command runs; the word {port} in the command is
#   the port asked for: the wanted one (0: any), then any free one. Its
#   standard output goes to <log prefix>.out and its errors to <log
#   prefix>.err. Sets standin_port and standin_pid and says when it moved;
#   returns 1, having said why, when it did not start at all.
standin_start() {
  local label=$1 wanted=$2 log=$3
  shift 3
  local asks=("$wanted") ask word line pid tries
  [ "$wanted" = 0 ] || asks+=(0)
  standin_port=""
  standin_pid=""
  for ask in "${asks[@]}"; do
    local command=()
    for word in "$@"; do command+=("${word//\{port\}/$ask}"); done
    : >"$log.out"
    "${command[@]}" <"$standin_input" >"$log.out" 2>"$log.err" &
    pid=$!
    tries=$((standin_limit_s * 10))
    while [ "$tries" -gt 0 ]; do
      # A whole first line: the port.
      if IFS= read -r line <"$log.out" && [[ "$line" =~ ^[0-9]+$ ]]; then
        standin_port=$line
        standin_pid=$pid
        standin_pids+=("$pid")
        if [ "$ask" != "$wanted" ]; then
          echo "demo: port $wanted is taken: the $label listens on port $standin_port instead"
        fi
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
      tries=$((tries - 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      echo "demo: the $label did not start: it named no port within ${standin_limit_s} s" >&2
      return 1
    fi
    wait "$pid" 2>/dev/null || true
  done
  standin_failed "$label" "$log.err"
  return 1
}

# standin_failed <label> <error file>: says that the stand-in did not start,
# with the end of what it wrote.
standin_failed() {
  echo "demo: the $1 did not start:" >&2
  if [ -s "$2" ]; then
    tail -n 5 "$2" | sed 's/^/demo:   /' >&2
  else
    echo "demo:   (it wrote nothing)" >&2
  fi
}

standins_stop() {
  local pid
  for pid in "${standin_pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  standin_pids=()
  if [ -n "$platform_own_logs" ]; then
    rm -rf "$platform_own_logs"
    platform_own_logs=""
  fi
}

# platform_logs_folder <shared folder>
#   Sets platform_logs to the folder this run's video platform stand-ins
#   write their logs and port lines to: the shared one (in the build folder,
#   kept for a look at why the live view failed), held by a lock for as long
#   as the run and its stand-ins live; or, while another run holds it, a
#   folder of this run's own, removed when its stand-ins stop. A run reads its
#   stand-ins' ports back from those files: two runs writing to one folder
#   read each other's, and the second joined the first one's platform.
platform_own_logs=""
platform_logs_folder() {
  local shared=$1
  mkdir -p "$shared"
  exec {platform_lock}>>"$shared/.lock"
  if flock -n "$platform_lock"; then
    platform_logs=$shared
    return 0
  fi
  exec {platform_lock}>&-
  platform_own_logs=$(mktemp -d)
  platform_logs=$platform_own_logs
  echo "demo: another run uses $shared; this run's video platform logs are in $platform_logs until it ends"
}

# The venue's video platform as the demo world names it to the application
# (the online watch's answer): address, port, account, camera. The account
# is the API stand-in's own made-up one, so the platform stand-ins accept
# what the world hands out.
venue_platform_file="$root/tools/api_server/demo/orders.json"
venue_platform_field() {
  "$python" - "$venue_platform_file" "$1" <<'EOF'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    print(json.load(f)["venue_platform"][sys.argv[2]])
EOF
}

platform_lifetime_s=86400   # the stand-ins end by themselves should the demo die without stopping them
demo_alarm_every_s=20       # between two alarms of a subscribed channel in the sample program's platform
demo_channel_rights=111     # the sample program's user may watch, play back and download every channel
media_token=77              # made up; the management stand-in hands it out with the media address

# control_pipe <path>: makes a named pipe there for a stand-in's control
# commands (its standard input under --control) and holds it open for
# writing, so that the stand-in reads on, whoever writes a line to it and
# closes it again ("echo drop > PIPE"), until this shell ends. Sets
# standin_input to it.
control_pipes=()      # the descriptors that hold the pipes open
control_pipe() {
  rm -f "$1"
  mkfifo -m 600 "$1"
  local held
  exec {held}<>"$1"
  control_pipes+=("$held")
  standin_input=$1
}

# platform_controls: when it names a folder, the video platform's stand-ins
# (platform_start) read control commands from pipes there, one per stand-in:
# cms_control, media_control (and dms_control, ads_control for the sample
# program's), and journal every request to cms.jsonl, media.jsonl (dms.jsonl,
# ads.jsonl) in the logs folder.
platform_controls=""
# platform_controlled <name>: the arguments that give the next platform
# stand-in its control pipe and journal (none without platform_controls).
platform_controlled() {
  standin_input=/dev/null
  controlled=()
  [ -n "$platform_controls" ] || return 0
  control_pipe "$platform_controls/$1_control"
  controlled=(--control --journal "$logs/$1.jsonl")
}

# platform_start <logs folder> <management port> <media port> [<device-management port> <alarm port>]
#   Starts the video platform's stand-ins: media (streaming a clip made once
#   by ffmpeg) and central management, which names the media stand-in
#   where it listens; with two more ports (the sample program's platform)
#   also the device-management and alarm stand-ins, which the management
#   stand-in lists, the alarm stand-in raising the alarms of the channels a
#   client subscribes to every demo_alarm_every_s seconds, and the management
#   stand-in granting the playback of its channels and handing out the media
#   stand-in's playback mount, whose recordings carry their times (so that a
#   playback's progress moves). Sets cms_port,
#   media_port (and dms_port, ads_port); returns 1, having said which did
#   not start and why, when one did not.
platform_start() {
  local logs=$1 clip="$1/live_clip.h264"
  cms_port=""
  media_port=""
  dms_port=""
  ads_port=""
  mkdir -p "$logs"
  if [ ! -s "$clip" ]; then
    echo "demo: making the live classroom's clip with ffmpeg"
    # Made aside and then put in place, so that a clip cut short is never taken for one.
    if ! ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc=size=352x288:rate=25" -t 20 \
        -c:v libx264 -bf 0 -g 5 -pix_fmt yuv420p -f h264 -y "$clip.part" 2>"$logs/ffmpeg.err" ||
        ! mv -f "$clip.part" "$clip"; then
      rm -f "$clip.part" "$clip"
      standin_failed "video platform's media stand-in (ffmpeg made no clip)" "$logs/ffmpeg.err"
      return 1
    fi
  fi
  platform_controlled media
  standin_start "video platform's media stand-in" "$3" "$logs/media" \
    "$python" "$root/tools/media_server/media_server.py" --h264 "$clip" --port "{port}" \
    --token "$media_token" --loop --lifetime "$platform_lifetime_s" "${controlled[@]}" || return 1
  media_port=$standin_port
  local cms_args=()
  if [ "$#" -ge 5 ]; then
    platform_controlled dms
    standin_start "video platform's device-management stand-in" "$4" "$logs/dms" \
      "$python" "$root/tools/dms_server/dms_server.py" --port "{port}" --lifetime "$platform_lifetime_s" \
      "${controlled[@]}" || return 1
    dms_port=$standin_port
    platform_controlled ads
    standin_start "video platform's alarm stand-in" "$5" "$logs/ads" \
      "$python" "$root/tools/ads_server/ads_server.py" --port "{port}" --lifetime "$platform_lifetime_s" \
      --alarm-every "$demo_alarm_every_s" "${controlled[@]}" || return 1
    ads_port=$standin_port
    printf '{"servers": {"4": [{"Id": "dms1", "TcpListenInfo": "127.0.0.1:%s"}], "16": [{"Id": "ads1", "TcpListenInfo": "127.0.0.1:%s"}]}}\n' \
      "$dms_port" "$ads_port" >"$logs/samples_cms.json"
    cms_args=(--script "$logs/samples_cms.json" --playback-url "rtsp://127.0.0.1:$media_port/playback/1"
      --rights "$demo_channel_rights")
  fi
  # The password goes by the environment, not the command line others can read.
  platform_controlled cms
  standin_start "video platform's management stand-in" "$2" "$logs/cms" \
    env CMS_SERVER_PASSWORD="$(venue_platform_field video_password)" \
    "$python" "$root/tools/cms_server/cms_server.py" --port "{port}" \
    --user "$(venue_platform_field video_username)" \
    --media-url "rtsp://127.0.0.1:$media_port/live/1" --media-token "$media_token" \
    --lifetime "$platform_lifetime_s" "${cms_args[@]}" "${controlled[@]}" || return 1
  cms_port=$standin_port
  standin_input=/dev/null
}

# program_show <label> <screenshot> <program> [options...]: with a display,
# runs the program there until its window closes; without one, runs it under
# Xvfb (or on the offscreen platform when xvfb-run is missing), writes its
# first screen to <screenshot> and ends. Sets show_status to the program's
# exit status, or 1 when a headless run wrote no screenshot.
shot_limit_s=60      # for a headless run to write its screenshot
shot_delay_ms=2000   # how long the first screen settles before the screenshot
program_show() {
  local label=$1 shot=$2 program=$3
  shift 3
  show_status=0
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "$label: opening the program (close its window to end)"
    "$program" "$@" || show_status=$?
    return 0
  fi
  mkdir -p "$(dirname "$shot")"
  rm -f "$shot"
  local shown=("$program" --screenshot "$shot" --screenshot-delay "$shot_delay_ms" "$@")
  if command -v xvfb-run >/dev/null 2>&1; then
    echo "$label: no display; running the program under Xvfb"
    timeout "$shot_limit_s" xvfb-run -a -s "-screen 0 1280x1024x24" "${shown[@]}" || show_status=$?
  else
    echo "$label: no display and no xvfb-run; drawing offscreen"
    QT_QPA_PLATFORM=offscreen timeout "$shot_limit_s" "${shown[@]}" || show_status=$?
  fi
  if [ -f "$shot" ]; then
    echo "$label: screenshot of the first screen: $shot"
  else
    echo "$label: the program wrote no screenshot" >&2
    [ "$show_status" -ne 0 ] || show_status=1
  fi
}
