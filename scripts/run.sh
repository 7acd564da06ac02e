#!/bin/bash
# Starts the stand-in camera on loopback and the viewer. Without a display
# both run under Xvfb, a screenshot of the viewer is written, and both stop.
set -euo pipefail
BUILD=${1:-build}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
OUT=${ZUVA_SCREENSHOT:-$BUILD/zuva-screenshot.png}
pids=()
# Stops in reverse order of starting: the viewer before its X server.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -f "${camera_log:-}"
}
trap cleanup EXIT

camera_log=$(mktemp)
if [ -x "$BUILD/bin/zuva-camera" ]; then
  "$BUILD/bin/zuva-camera" --address 127.0.0.1 --http-port 8080 --event-port 8888 >"$camera_log" &
  pids+=($!)
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD/bin/zuva"
  exit 0
fi

display=:${ZUVA_XVFB_DISPLAY:-97}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display "$BUILD/bin/zuva" &
pids+=($!)
# The picture is live once the viewer has found the camera (its start-up
# probe, then the watcher's) and opened the stream; a few seconds more let
# the first frames, drawn black, go by.
for _ in $(seq 200); do grep -q "action=stream" "$camera_log" && break; sleep 0.1; done
if grep -q "action=stream" "$camera_log"; then
  sleep "${ZUVA_RUN_SECONDS:-3}"
else
  echo "the viewer did not open the camera's stream; the screenshot shows the placeholder" >&2
fi
DISPLAY=$display import -window root "$OUT"
echo "screenshot of the viewer: $OUT"
