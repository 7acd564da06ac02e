#!/bin/bash
# End to end with the real program under Xvfb, clicked as a user would: the
# stand-in camera on 127.0.0.1:8080/8888, zuva started in Chinese; record
# from the home page for a few seconds, take a snapshot, switch to English on
# the settings page, close. Then the files it leaves are read: one video that
# ffprobe plays at 10 frames a second, one JPEG picture, and config.cfg in
# English with the save folder it started with.
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-95}

failure_shot=$BUILD_DIR/real-program-pages-failure.png
source "$(dirname "$0")/real_program_lib.sh"
program_folders pictures
pictures=$work/pictures/
write_config 0 "$pictures"

"$BUILD_DIR/bin/zuva-camera" --address 127.0.0.1 --http-port 8080 --event-port 8888 --fps 15 \
  --resolutions 640x480 >"$work/camera.log" &
pids+=($!)
start_xvfb

"$work/bin/zuva" 2>"$work/zuva.log" &
zuva=$!
pids+=($zuva)
for _ in $(seq 200); do grep -q "action=stream" "$work/camera.log" && break; sleep 0.1; done
grep -q "action=stream" "$work/camera.log" || fail "the viewer did not open the camera's stream"
sleep 2

find_main_window
# Clicks at points of the 1000 x 700 window, from its layouts.
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.2 click 1
  sleep 0.5
}
# The home page's column: the record option, then the snapshot button.
click 970 281
sleep 3
click 970 281
click 969 364
sleep 1
# The settings option in the header, then the English check box.
click 151 41
click 415 370
sleep 1
# The close button: the program ends by itself.
click 970 26
for _ in $(seq 50); do kill -0 "$zuva" 2>/dev/null || break; sleep 0.1; done
kill -0 "$zuva" 2>/dev/null && fail "the close button did not end the program"
wait "$zuva" || fail "the program ended with an error"

shopt -s nullglob
videos=("$pictures"*.avi)
snapshots=("$pictures"*.jpg)
[ ${#videos[@]} -eq 1 ] || fail "expected one video in $pictures, found ${#videos[@]}: $(ls "$pictures")"
[ ${#snapshots[@]} -eq 1 ] || fail "expected one picture in $pictures, found ${#snapshots[@]}"
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
  stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 "${videos[0]}")
echo "$probe"
grep -qx "codec_name=mjpeg" <<<"$probe" || fail "the video is not motion JPEG"
grep -qx "r_frame_rate=10/1" <<<"$probe" || fail "the video is not 10 frames a second"
frames=$(sed -n 's/^nb_read_frames=//p' <<<"$probe")
# About three seconds of recording.
[ "$frames" -ge 10 ] || fail "only $frames frames recorded"
identify -format '%m %wx%h\n' "${snapshots[0]}" | grep -qx "JPEG 640x480" || fail "the picture is not a 640x480 JPEG"

config=$(cat "$work/bin/config.cfg")
echo "$config"
grep -q '"language" : 1' <<<"$config" || fail "config.cfg does not say English"
grep -qF "\"picture\" : \"$pictures\"" <<<"$config" || fail "config.cfg lost the save folder"
echo "recorded $frames frames, took a picture, switched to English"
