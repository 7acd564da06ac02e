#!/bin/bash
# A kill, Ctrl+C or a logout during a recording closes the program as its
# close button does. The real program under Xvfb, the stand-in camera on
# 127.0.0.1:8080/8888: the camera's record button (event byte 2) starts a
# recording, and after a few seconds the program gets SIGTERM, SIGINT or
# SIGHUP. It must end within about a second with the signal's status (as a
# shell sees it, 128 + the signal), and leave a finished file: an index,
# a length in its header that ffprobe reads, every frame of the header there.
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-91}

cleanup_signal=KILL
source "$(dirname "$0")/real_program_lib.sh"
program_folders videos
videos=$work/videos/
write_config 1 "$videos"

start_camera_with_input --fps 15 --resolutions 320x240
start_xvfb

# What the file says of itself: the frames its header counts, whether it has
# an index and how many frames that index lists.
avi_facts() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
header_frames = struct.unpack("<I", data[48:52])[0]  # avih's total frames
at = data.rfind(b"idx1")
index = struct.unpack("<I", data[at + 4:at + 8])[0] // 16 if at >= 0 else -1
print(header_frames, index)
PY
}

for signal in TERM INT HUP; do
  # A background job of a script starts with SIGINT ignored, which the
  # program keeps (as it does under nohup): a terminal's job has it not.
  start_viewer_connected env --default-signal=INT "$work/bin/zuva"
  sleep 1
  record_event_new_video "$videos" || fail "SIG$signal: the record event started no recording"
  sleep 3

  sent=$(date +%s%N)
  kill -s "$signal" "$zuva"
  status=0
  wait "$zuva" 2>/dev/null || status=$?
  ended_ms=$((($(date +%s%N) - sent) / 1000000))
  number=$(kill -l "$signal")
  echo "SIG$signal: ended after $ended_ms ms with status $status"
  [ "$status" -eq $((128 + number)) ] || fail "SIG$signal: status $status, not $((128 + number))"
  # About a second, with room for a loaded machine.
  [ "$ended_ms" -lt 3000 ] || fail "SIG$signal: the program took $ended_ms ms to end"

  probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
    format=duration:stream=codec_name,width,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 "$video")
  read -r header_frames index_frames <<<"$(avi_facts "$video")"
  frames=$(sed -n 's/^nb_read_frames=//p' <<<"$probe")
  duration=$(sed -n 's/^duration=//p' <<<"$probe")
  echo "  $video: header $header_frames frames, index $index_frames, ffprobe read $frames, duration $duration"
  grep -qx "codec_name=mjpeg" <<<"$probe" || fail "SIG$signal: not motion JPEG: $probe"
  grep -qx "width=320" <<<"$probe" || fail "SIG$signal: not 320 wide: $probe"
  [ "$index_frames" -ge 0 ] || fail "SIG$signal: the file has no index"
  [ "$header_frames" -gt 0 ] && [ "$header_frames" -eq "$index_frames" ] && [ "$frames" -eq "$header_frames" ] \
    || fail "SIG$signal: header $header_frames, index $index_frames and $frames frames read differ"
  [[ "$duration" =~ ^[0-9.]+$ ]] || fail "SIG$signal: ffprobe reads no duration: $probe"
  # Three seconds at 10 frames a second (half of that on a loaded machine).
  [ "$frames" -ge 15 ] || fail "SIG$signal: only $frames frames after three seconds"
  grep -q "ZUVA crashed" "$work/zuva.log" && fail "SIG$signal: the program crashed"
done
echo "SIGTERM, SIGINT and SIGHUP each finished the recording and ended the program with their status"
