#!/bin/bash
# End to end with the real program under Xvfb: no camera at start, then an
# emulated USB camera plugged in 2 s after the start and unplugged 4 s
# later. Nobody clicks: the picture must come live by itself and give way to
# the placeholder when the camera goes. Then the close button ends the
# program with status 0. The program runs in a network namespace of its own,
# where the WiFi camera's loopback address does not answer.
set -euo pipefail
SOURCE_DIR=$1
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-94}

failure_shot=$BUILD_DIR/real-program-arrival-failure.png
source "$(dirname "$0")/real_program_lib.sh"

own_network
program_folders
cat >"$work/cameras.json" <<'JSON'
{"cameras": [
  {"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": "MJPG", "width": 1280, "height": 720, "fps": [30]}],
   "arrive_after_s": 2, "unplug_after_s": 4}
]}
JSON
export ZUVA_EMULATED_CAMERAS=$work/cameras.json

start_xvfb

started=$(date +%s%N)
"${viewer[@]}" "$work/bin/zuva" 2>"$work/zuva.log" &
zuva=$!
pids+=($zuva)
elapsed_ms() { echo $((($(date +%s%N) - started) / 1000000)); }

find_main_window
shown=$(elapsed_ms)
if [ "$shown" -lt 1700 ]; then
  video_live && fail "the picture shows before the camera was plugged in"
  echo "placeholder at $shown ms, before the camera came"
else
  echo "the window showed only after $shown ms: the placeholder before the arrival is not checked" >&2
fi
wait_for_video live || fail "the camera plugged in at 2 s was not shown"
echo "live at $(elapsed_ms) ms"
[ "$(elapsed_ms)" -ge 1900 ] || fail "the picture came before the camera did"
wait_for_video placeholder || fail "the placeholder did not come back when the camera was unplugged"
echo "placeholder again at $(elapsed_ms) ms"
[ "$(elapsed_ms)" -ge 5900 ] || fail "the picture went before the camera did"

# The close button: the program ends by itself, by returning from its loop.
xdotool mousemove $((X + 970)) $((Y + 26)) sleep 0.2 click 1
for _ in $(seq 100); do kill -0 "$zuva" 2>/dev/null || break; sleep 0.1; done
kill -0 "$zuva" 2>/dev/null && fail "the close button did not end the program"
wait "$zuva" || fail "the program ended with status $?"
echo "closed with status 0"
