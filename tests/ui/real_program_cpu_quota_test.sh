#!/bin/bash
# A WiFi recording made while the program is short of CPU keeps the wall
# time. The real program runs under Xvfb held to QUOTA_PERCENT of one core (a
# cgroup of its own: cpu.max on cgroup v2, cpu.cfs_quota_us on v1), less
# than it needs for the stand-in camera's 1280 x 720 pictures of 1 MB at 15
# a second; the camera's record button starts a recording and stops it
# about RECORD_S seconds later. The file must play (ffprobe) at least 90 %
# of the time from its start to the stop request, and no longer than until
# it was finished. The share that starves the program depends on the
# machine: 4 % of a core here, where it uses about 10 %.
#
# By hand: ZUVA_QUOTA_PERCENT=none runs it without a quota, ZUVA_BUSY_LOOPS=N
# beside N busy loops, ZUVA_QUOTA_PICTURE_BYTES sets the pictures' size.
#
# Skipped where no cgroup can be made (exit 77).
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-93}
RECORD_S=${ZUVA_QUOTA_RECORD_S:-20}
QUOTA_PERCENT=${ZUVA_QUOTA_PERCENT:-4}
PICTURE_BYTES=${ZUVA_QUOTA_PICTURE_BYTES:-1000000}

failure_shot=$BUILD_DIR/real-program-cpu-quota-failure.png
source "$(dirname "$0")/real_program_lib.sh"

# A cgroup held to QUOTA_PERCENT of one core; its processes file in procs.
group=
if [ "$QUOTA_PERCENT" = none ]; then
  :
elif [ -w /sys/fs/cgroup/cgroup.subtree_control ] && grep -qw cpu /sys/fs/cgroup/cgroup.controllers 2>/dev/null \
  && mkdir "/sys/fs/cgroup/zuva-quota-$$" 2>/dev/null; then
  group=/sys/fs/cgroup/zuva-quota-$$
  echo "$((QUOTA_PERCENT * 1000)) 100000" >"$group/cpu.max" || { rmdir "$group"; group=; }
elif [ -d /sys/fs/cgroup/cpu ] && mkdir "/sys/fs/cgroup/cpu/zuva-quota-$$" 2>/dev/null; then
  group=/sys/fs/cgroup/cpu/zuva-quota-$$
  { echo 100000 >"$group/cpu.cfs_period_us" && echo $((QUOTA_PERCENT * 1000)) >"$group/cpu.cfs_quota_us"; } \
    || { rmdir "$group"; group=; }
fi
if [ -n "$group" ]; then
  procs=$group/cgroup.procs
  # The group goes once its processes have ended.
  trap 'cleanup; for _ in $(seq 50); do rmdir "$group" 2>/dev/null && break; sleep 0.1; done' EXIT
elif [ "$QUOTA_PERCENT" = none ]; then
  procs=/dev/null
else
  echo "skipped: no cgroup with a CPU quota can be made here"
  exit 77
fi

program_folders
videos=$work/videos/
mkdir -p "$videos"
write_config 1 "$videos"
start_camera_with_input --fps 15 --resolutions 1280x720 --picture-bytes "$PICTURE_BYTES"
start_xvfb
for _ in $(seq "${ZUVA_BUSY_LOOPS:-0}"); do
  sh -c 'while :; do :; done' &
  pids+=($!)
done
# Into the group before it runs, so that every thread it makes is held too.
start_viewer_connected sh -c 'echo $$ >"$1" && exec "$2"' quota "$procs" "$work/bin/zuva"
sleep 3
now() { date +%s.%N; }

record_event_new_video "$videos" || fail "the record event started no recording"
started=$(now)
sleep "$RECORD_S"
echo "event 2" >&3
stopped=$(now)
# Finished: the file stays as it is for two seconds.
last=-1
for _ in $(seq 120); do
  size=$(stat -c %s "$video")
  [ "$size" -eq "$last" ] && break
  last=$size
  sleep 2
done
finished=$(awk -v n="$(now)" 'BEGIN { printf "%.3f", n - 2 }')
duration=$(ffprobe -v error -select_streams v:0 -show_entries format=duration -of csv=p=0 "$video")
frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$video")
wall=$(awk -v a="$started" -v b="$stopped" 'BEGIN { printf "%.2f", b - a }')
most=$(awk -v a="$started" -v b="$finished" 'BEGIN { printf "%.2f", b - a }')
if [ -n "$group" ]; then
  echo "throttled in $(awk '/^nr_throttled/ { t = $2 } /^nr_periods/ { p = $2 } END { print t " of " p }' \
    "$group/cpu.stat") periods"
fi
echo "held to $QUOTA_PERCENT % of a core, beside ${ZUVA_BUSY_LOOPS:-0} busy loops, pictures of $PICTURE_BYTES bytes: recorded for $wall s (finished within $most s); the file plays $duration s ($frames frames)"
awk -v d="$duration" -v w="$wall" -v m="$most" 'BEGIN { exit !(d >= 0.9 * w && d <= m + 0.5) }' \
  || fail "the recording ran $wall s, the file plays $duration s"
