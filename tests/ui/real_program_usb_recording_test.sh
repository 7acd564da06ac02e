#!/bin/bash
# End to end with the real program under Xvfb and an emulated USB camera of
# 1280 x 720 at 30 frames a second, used from the keyboard on an account
# without a data folder yet (no config.cfg: the default save folder,
# $XDG_DATA_HOME/picture/). Return held for 2 s takes one picture, Space
# held for 2 s starts one recording, and Space stops it about 10 s after it
# began. The save folder is made with its parents; the video plays as long
# as it was recorded (ffprobe, within 2 %), keeps the camera's frames (at
# least 95 % of those it delivered, by the program's own count) and decodes
# to its end in GStreamer.
#
# With "silent" as the third argument the camera sends nothing for 8 s in
# the middle of a recording of 20 s, as a camera that hangs does: the file
# still plays as long as the recording ran, the silence held on the last
# picture.
set -euo pipefail
BUILD_DIR=$2
MODE=${3:-}
if [ "$MODE" = silent ]; then
  DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-88}
  record_seconds=20
else
  DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-90}
  record_seconds=10
fi

failure_shot=$BUILD_DIR/real-program-usb-recording${MODE:+-$MODE}-failure.png
source "$(dirname "$0")/real_program_lib.sh"

own_network
program_folders
export XDG_DATA_HOME=$work/data/share
pictures=$XDG_DATA_HOME/picture/
one_usb_camera
if [ "$MODE" = silent ]; then
  # Silent from 12 s to 20 s after it began to stream: within the
  # recording, which begins a few seconds after the start.
  cat >"$work/cameras.json" <<'JSON'
{"cameras": [
  {"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": "MJPG", "width": 1280, "height": 720, "fps": [30]}],
   "stall_after_s": 12, "stall_for_s": 8}
]}
JSON
fi

start_xvfb
"${viewer[@]}" "$work/bin/zuva" 2>"$work/zuva.log" &
pids+=($!)
find_main_window
wait_for_video live || fail "the USB camera's picture did not come"
# No window manager: the keyboard goes where the focus is put.
xdotool windowfocus --sync "$window"
now() { date +%s.%N; }

# Held keys act once, however the server's repeats come.
xdotool keydown Return
sleep 2
xdotool keyup Return
sleep 1
shopt -s nullglob
snapshots=("$pictures"*.bmp)
[ ${#snapshots[@]} -eq 1 ] || fail "Return held for 2 s took ${#snapshots[@]} pictures, not one"

# The clock runs from the moment each key has gone to the server.
xdotool keydown space
started=$(now)
sleep 2
xdotool keyup space
sleep 0.5
videos=("$pictures"*.avi)
[ ${#videos[@]} -eq 1 ] || fail "Space held for 2 s made ${#videos[@]} videos, not one"
sleep "$(awk -v s="$started" -v n="$(now)" -v l="$record_seconds" 'BEGIN { print s + l - n }')"
xdotool key space
stopped=$(now)
for _ in $(seq 100); do grep -q "^recording: " "$work/zuva.log" && break; sleep 0.1; done
said=$(grep "^recording: " "$work/zuva.log") || fail "the recording did not end"
echo "$said"
videos=("$pictures"*.avi)
[ ${#videos[@]} -eq 1 ] || fail "expected one video, found ${#videos[@]}"

recorded=$(awk -v a="$started" -v b="$stopped" 'BEGIN { printf "%.3f", b - a }')
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
  stream=r_frame_rate,nb_read_frames:format=duration -of default=noprint_wrappers=1 "${videos[0]}")
echo "$probe"
duration=$(sed -n 's/^duration=//p' <<<"$probe")
frames=$(sed -n 's/^nb_read_frames=//p' <<<"$probe")
grep -qx "r_frame_rate=30/1" <<<"$probe" || fail "the video is not written at the camera's 30 frames a second"
echo "recorded for $recorded s by the clock; the file plays $duration s, $frames frames"
awk -v d="$duration" -v r="$recorded" 'BEGIN { exit !(d > r * 0.98 && d < r * 1.02) }' ||
  fail "the video plays $duration s of $recorded s recorded"
# "... of the camera's D kept": at least 95 % of what it delivered.
kept=$(sed -n "s/.*: \([0-9]*\) of the camera's \([0-9]*\) kept.*/\1 \2/p" <<<"$said")
awk -v k="${kept% *}" -v d="${kept#* }" 'BEGIN { exit !(d > 0 && k >= 0.95 * d) }' ||
  fail "the file kept $kept of the camera's frames"
decoded=$(gst-launch-1.0 -v filesrc location="${videos[0]}" ! avidemux ! jpegdec ! fakesink sync=false \
  silent=false 2>&1 | grep -c "last-message = chain") || true
echo "GStreamer decoded $decoded frames"
[ "$decoded" -eq "$frames" ] || fail "GStreamer decoded $decoded of $frames frames"
if [ "$MODE" = silent ]; then
  # 8 s at 30 a second, less what a loaded machine shifts.
  repeated=$(sed -n 's/.*, \([0-9]*\) repeated$/\1/p' <<<"$said")
  echo "slots that repeat a frame: ${repeated:-none}; file size $(stat -c %s "${videos[0]}") bytes"
  [ "${repeated:-0}" -ge 216 ] || fail "${repeated:-no} slots repeat a frame over 8 s of silence"
  info=$(mediainfo --Inform='Video;%Duration%' "${videos[0]}")
  echo "MediaInfo: $info ms"
  awk -v d="$info" -v r="$recorded" 'BEGIN { exit !(d / 1000 > r * 0.98 && d / 1000 < r * 1.02) }' ||
    fail "MediaInfo gives $info ms of $recorded s recorded"
fi
