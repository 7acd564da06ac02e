#!/bin/bash
# A recording survives the program's death. The real program under Xvfb, the
# stand-in camera on 127.0.0.1:8080/8888: the camera's record button (event
# byte 2) starts a recording, and the program is killed (SIGKILL) at a random
# moment of the next five seconds; 20 times. Every file it leaves must play
# in ffprobe, every frame whose chunk reached the file must be read, and the
# recording must not have lost more than about its last second.
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-94}
ROUNDS=${ZUVA_KILL_ROUNDS:-20}

cleanup_signal=KILL
source "$(dirname "$0")/real_program_lib.sh"
program_folders videos
videos=$work/videos/
write_config 1 "$videos"

start_camera_with_input --fps 15 --resolutions 320x240
start_xvfb

# Frame chunks ("00db", length, data, pad) that are whole in the file, from
# the end of the 2048-byte header on.
whole_chunks() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at, n = 2048, 0
while at + 8 <= len(data) and data[at:at + 4] == b"00db":
    size = struct.unpack("<I", data[at + 4:at + 8])[0]
    if at + 8 + size > len(data):
        break
    n += 1
    at += 8 + size + (size & 1)
print(n)
PY
}

for round in $(seq "$ROUNDS"); do
  start_viewer_connected "$work/bin/zuva"
  sleep 1
  record_event_new_video "$videos" || fail "round $round: the record event started no recording"
  started=$(date +%s%N)
  # A random moment of a five-second recording.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.2 + 4.8 * r / 32767 }')"
  kill -9 "$zuva"
  wait "$zuva" 2>/dev/null || true
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))

  status=0
  probe=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries \
    stream=codec_name,width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 "$video" 2>&1) \
    || status=$?
  frames=$(sed -n 's/^nb_read_frames=//p' <<<"$probe")
  chunks=$(whole_chunks "$video")
  echo "round $round: killed after ${elapsed_ms} ms; $chunks whole frames in the file, ffprobe read ${frames:-none}"
  errors=$(grep -v "=" <<<"$probe" || true)
  [ -z "$errors" ] || echo "  ffprobe said: $errors"
  [ "$status" -eq 0 ] || fail "round $round: ffprobe failed on $video: $probe"
  grep -qx "codec_name=mjpeg" <<<"$probe" || fail "round $round: not motion JPEG: $probe"
  grep -qx "r_frame_rate=10/1" <<<"$probe" || fail "round $round: not 10 frames a second: $probe"
  grep -qx "width=320" <<<"$probe" || fail "round $round: not 320 wide: $probe"
  # Every whole frame in the file plays.
  [ "$frames" -ge "$chunks" ] || fail "round $round: only $frames of the $chunks whole frames play"
  # Ten frames a second were written up to the last second or so (half of
  # that, for a loaded machine whose clock ticks late).
  expected=$(((elapsed_ms - 1000) / 200))
  [ "$frames" -ge "$expected" ] || fail "round $round: $frames frames after ${elapsed_ms} ms"
done
echo "$ROUNDS recordings killed at random moments; every file plays"
