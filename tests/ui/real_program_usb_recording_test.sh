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
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-90}

failure_shot=$BUILD_DIR/real-program-usb-recording-failure.png
source "$(dirname "$0")/real_program_lib.sh"

own_network
program_folders
export XDG_DATA_HOME=$work/data/share
pictures=$XDG_DATA_HOME/picture/
one_usb_camera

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
sleep "$(awk -v s="$started" -v n="$(now)" 'BEGIN { print s + 10 - n }')"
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
