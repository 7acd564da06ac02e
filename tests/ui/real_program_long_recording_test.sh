#!/bin/bash
# Recordings past 4 GiB, through the real program under Xvfb. The stand-in
# camera sends pictures of about 5 MB, which the WiFi recording appends ten
# times a second. One recording, started and stopped by the camera's record
# button once its file has passed 4.3 GB, must play to its last frame in
# ffprobe, GStreamer and MediaInfo and last as long as it was recorded;
# another, killed (SIGKILL) once past 4.3 GB, must play every whole frame,
# up to about its last second.
#
# It takes minutes and about 5 GB of disk, so it runs only when
# ZUVA_LONG_TESTS=1 asks for it. The videos go to ZUVA_LONG_TEST_DIR, else
# the build folder (not /tmp, which may live in memory), and are removed.
set -euo pipefail
BUILD_DIR=$2
if [ "${ZUVA_LONG_TESTS:-}" != 1 ]; then
  echo "skipped: recordings past 4 GiB take minutes and 5 GB of disk; ZUVA_LONG_TESTS=1 runs them"
  exit 77
fi
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-95}
PAST=4300000000
PICTURE_BYTES=${ZUVA_LONG_PICTURE_BYTES:-5000000}

cleanup_signal=KILL
source "$(dirname "$0")/real_program_lib.sh"
videos=$(mktemp -d "${ZUVA_LONG_TEST_DIR:-$BUILD_DIR}/long-recordings.XXXXXX")
trap 'cleanup; rm -rf "$videos"' EXIT
videos=$videos/
program_folders
write_config 1 "$videos"
free=$(df --output=avail -B1 "$videos" | tail -n 1)
[ "$free" -gt 7000000000 ] || fail "only $free bytes free in $videos: the test needs 7 GB"

mkfifo "$work/camera.in"
"$BUILD_DIR/bin/zuva-camera" --address 127.0.0.1 --http-port 8080 --event-port 8888 --fps 5 \
  --resolutions 640x480 --picture-bytes "$PICTURE_BYTES" <"$work/camera.in" >"$work/camera.log" &
pids+=($!)
exec 3>"$work/camera.in"
start_xvfb

"$work/bin/zuva" 2>"$work/zuva.log" &
zuva=$!
pids+=($zuva)
for _ in $(seq 300); do
  grep -q '^event-connected' "$work/camera.log" && break
  sleep 0.1
done
grep -q '^event-connected' "$work/camera.log" || fail "the viewer did not connect to the camera's event channel"
sleep 2

# What the file holds, walked chunk by chunk as a reader without an index
# would: "frames N last_frame_at OFFSET riffs R end E".
walk() {
  python3 - "$1" <<'PY'
import struct, sys
f = open(sys.argv[1], "rb")
f.seek(0, 2)
size = f.tell()
at, frames, last, riffs = 2048, 0, 0, 1
while at + 8 <= size:
    f.seek(at)
    head = f.read(12)
    tag, length = head[:4], struct.unpack("<I", head[4:8])[0]
    if tag == b"RIFF" and head[8:12] == b"AVIX":
        riffs += 1
    if tag in (b"RIFF", b"LIST"):
        at += 12
        continue
    if at + 8 + length > size:
        break
    if tag == b"00db":
        frames, last = frames + 1, at
    at += 8 + length + (length & 1)
print("frames", frames, "last_frame_at", last, "riffs", riffs, "end", at)
PY
}

# Records until the file has passed $PAST bytes; sets video and started.
record_past() {
  record_event_new_video "$videos" || fail "the record event started no recording"
  started=$(date +%s%N)
  for _ in $(seq 6000); do
    [ "$(stat -c %s "$video")" -gt "$PAST" ] && return 0
    sleep 0.1
  done
  fail "after 600 s the recording holds only $(stat -c %s "$video") bytes"
}

# ffprobe, every packet demuxed: "frames N duration S".
probe() {
  ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets,nb_frames,duration -of default=noprint_wrappers=1 "$1"
}

# GStreamer, every frame demuxed and decoded: "frames N last_pts T".
gst_frames() {
  gst-launch-1.0 -v filesrc location="$1" ! avidemux ! jpegdec ! fakesink sync=false silent=false 2>&1 \
    | awk '/last-message = chain/ { n++; sub(/.*pts: /, ""); sub(/,.*/, ""); pts = $0 }
           /ERROR/ { print "error: " $0 }
           END { print "frames " n " last_pts " pts }'
}

# 1. A recording stopped by the camera's button past 4.3 GB.
record_past
echo "event 2" >&3
stopped=$(date +%s%N)
wall_ms=$(((stopped - started) / 1000000))
# Finished: the header names the super index.
for _ in $(seq 600); do
  [ "$(head -c 216 "$video" | tail -c 4)" = indx ] && break
  sleep 0.1
done
[ "$(head -c 216 "$video" | tail -c 4)" = indx ] || fail "the stopped recording has no OpenDML super index: $(walk "$video")"
size=$(stat -c %s "$video")
read -r _ frames _ last_at _ riffs _ end <<<"$(walk "$video")"
echo "stopped recording: $size bytes, $riffs RIFFs, $frames frames, the last at byte $last_at, after ${wall_ms} ms"
[ "$end" -eq "$size" ] || fail "the chunks end at $end, the file at $size"
[ "$last_at" -gt "$PAST" ] || fail "the last frame lies at $last_at"
probed=$(probe "$video")
echo "ffprobe: $(tr '\n' ' ' <<<"$probed")"
grep -qx "nb_read_packets=$frames" <<<"$probed" || fail "ffprobe did not read all $frames frames: $probed"
grep -qx "nb_frames=$frames" <<<"$probed" || fail "the header does not count $frames frames: $probed"
duration=$(sed -n 's/^duration=//p' <<<"$probed")
gst=$(gst_frames "$video")
echo "GStreamer: $gst"
grep -q "^frames $frames last_pts " <<<"$gst" || fail "GStreamer did not decode all $frames frames: $gst"
info=$(mediainfo --Inform='Video;%FrameCount%' "$video")
echo "MediaInfo: $info frames"
[ "$info" = "$frames" ] || fail "MediaInfo counts $info frames of $frames"
# Ten frames a second, held by the program's clock: the file lasts as long as
# the recording ran (a loaded machine's clock may tick late: 20% margin).
awk -v d="$duration" -v w="$wall_ms" 'BEGIN { exit !(d * 1000 >= w * 0.8 && d * 1000 <= w * 1.05) }' \
  || fail "the recording ran ${wall_ms} ms, the file lasts $duration s"
rm -f "$video"

# 2. A recording killed past 4.3 GB.
record_past
kill -9 "$zuva"
wait "$zuva" 2>/dev/null || true
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
size=$(stat -c %s "$video")
read -r _ frames _ last_at _ riffs _ end <<<"$(walk "$video")"
echo "killed recording: $size bytes, $riffs RIFFs, $frames whole frames, the last at byte $last_at, after ${elapsed_ms} ms"
[ "$last_at" -gt "$PAST" ] || fail "the last whole frame lies at $last_at"
probed=$(probe "$video")
echo "ffprobe: $(tr '\n' ' ' <<<"$probed")"
grep -qx "nb_read_packets=$frames" <<<"$probed" || fail "ffprobe did not read all $frames whole frames: $probed"
gst=$(gst_frames "$video")
echo "GStreamer: $gst"
grep -q "^frames $frames last_pts " <<<"$gst" || fail "GStreamer did not decode all $frames whole frames: $gst"
# Up to about the last second: ten frames a second until a second before
# the kill (half of that for a loaded machine whose clock ticks late).
[ "$frames" -ge $(((elapsed_ms - 1000) / 200)) ] || fail "$frames frames after ${elapsed_ms} ms"
echo "the killed recording plays $((frames / 10)).$((frames % 10)) s of the ${elapsed_ms} ms it ran"
rm -f "$video"
echo "recordings past 4.3 GB play to their end, stopped or killed"
