#!/bin/bash
# End to end with the real program under Xvfb and an emulated USB camera of
# 1280 x 720, recording into a file system that fills (a tmpfs of 16 MB in a
# mount namespace of the program's own): the window tells the user in red
# within about 2 s of the first frame the disk refused, the recording stops
# by itself, and its file keeps every frame written and plays in ffprobe and
# GStreamer. Ends with 77 (skipped) where no such namespace can be had.
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-92}

failure_shot=$BUILD_DIR/real-program-full-disk-failure.png
source "$(dirname "$0")/real_program_lib.sh"

own_network --mount
program_folders small kept
if [ ${#viewer[@]} -eq 0 ] || ! "${viewer[@]}" mount -t tmpfs -o size=1m zuva-probe "$work/small" 2>/dev/null; then
  echo "no mount namespace with a tmpfs here: skipped"
  exit 77
fi
write_config 1 "$work/small/"
one_usb_camera

start_xvfb
# The small file system is the program's alone: what it leaves there is
# copied out once it has closed.
"${viewer[@]}" bash -c 'mount -t tmpfs -o size=16m zuva-small "$1" && "$2"; status=$?; cp "$1"/*.avi "$3"/; exit $status' \
  _ "$work/small" "$work/bin/zuva" "$work/kept" 2>"$work/zuva.log" &
zuva=$!
pids+=($zuva)
find_main_window
wait_for_video live || fail "the USB camera's picture did not come"

# The share of the notice's text row in the failure colour (#FF5050).
red_notice() {
  DISPLAY=:$DISPLAY_NUMBER import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "600x16+$((X + 167))+$((Y + 699 - 20 - 36 + 10))" +repage -fuzz 20% \
    -fill black +opaque '#FF5050' -fill white -opaque '#FF5050' -colorspace Gray -format '%[fx:mean]' info:
}

# The record button of the home page's column.
xdotool mousemove $((X + 970)) $((Y + 281)) sleep 0.2 click 1
for _ in $(seq 300); do grep -q "refused: No space left on device" "$work/zuva.log" && break; sleep 0.05; done
refused=$(date +%s%N)
grep -q "refused: No space left on device" "$work/zuva.log" || fail "the small file system did not fill"
told=
for _ in $(seq 20); do
  if awk -v r="$(red_notice)" 'BEGIN { exit !(r > 0.01) }'; then
    told=$((($(date +%s%N) - refused) / 1000000))
    break
  fi
done
[ -n "$told" ] || fail "no red notice in the window after the disk filled"
echo "the window told of the full disk $told ms after the first refusal (screenshot included)"
# Each look costs a screenshot, slow on a loaded machine: the bound leaves
# room for that; a notice at the stop only (the fault) is tens of seconds.
[ "$told" -le 5000 ] || fail "the full disk was told only after $told ms"
for _ in $(seq 50); do grep -q "^recording: " "$work/zuva.log" && break; sleep 0.1; done
said=$(grep "^recording: " "$work/zuva.log") || fail "the recording did not stop by itself"
echo "$said"
grep "^avi: " "$work/zuva.log" || true

# The close button; the file comes out of the small file system.
xdotool mousemove $((X + 970)) $((Y + 26)) sleep 0.2 click 1
wait "$zuva" || fail "the program ended with status $?"
shopt -s nullglob
videos=("$work/kept/"*.avi)
[ ${#videos[@]} -eq 1 ] || fail "expected one video, found ${#videos[@]}"
# Every frame written, but for the last few that may give their room to the
# index.
written=$(sed -n 's/^recording: [^:]*: \([0-9]*\) frames.*/\1/p' <<<"$said")
probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of default=noprint_wrappers=1:nokey=1 "${videos[0]}")
echo "ffprobe reads $probe frames; the program wrote $written"
[ "$probe" -gt 0 ] && [ "$probe" -le "$written" ] && [ "$((written - probe))" -le 10 ] ||
  fail "ffprobe reads $probe of $written frames"
decoded=$(gst-launch-1.0 -v filesrc location="${videos[0]}" ! avidemux ! jpegdec ! fakesink sync=false \
  silent=false 2>&1 | grep -c "last-message = chain") || true
[ "$decoded" -eq "$probe" ] || fail "GStreamer decoded $decoded of $probe frames"
echo "the file plays: $probe frames in ffprobe and GStreamer"
