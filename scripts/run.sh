#!/bin/bash
# Starts the stand-in camera on loopback and the viewer. Without a display
# both run under Xvfb, a screenshot of the viewer is written, and both stop.
#
# run.sh BUILD [wifi|usb]: usb shows an emulated USB camera instead
# (ZUVA_EMULATED_CAMERAS, by default scripts/emulated-usb-camera.json). The
# viewer then runs in a network namespace of its own, where the WiFi
# camera's loopback address does not answer, so that the USB camera is the
# one in use.
set -euo pipefail
BUILD=${1:-build}
CAMERA=${2:-wifi}
here=$(cd "$(dirname "$0")" && pwd)
viewer=("$BUILD/bin/zuva")
case "$CAMERA" in
  wifi) ;;
  usb)
    export ZUVA_EMULATED_CAMERAS=${ZUVA_EMULATED_CAMERAS:-$here/emulated-usb-camera.json}
    if unshare --net --map-root-user true 2>/dev/null; then
      viewer=(unshare --net --map-root-user "${viewer[@]}")
    else
      echo "no network namespace to be had: the WiFi camera's address may answer first" >&2
    fi
    ;;
  *) echo "CAMERA is wifi or usb, not $CAMERA" >&2; exit 2 ;;
esac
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
if [ "$CAMERA" = wifi ] && [ -x "$BUILD/bin/zuva-camera" ]; then
  "$BUILD/bin/zuva-camera" --address 127.0.0.1 --http-port 8080 --event-port 8888 >"$camera_log" &
  pids+=($!)
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "${viewer[@]}"
  exit 0
fi

display=:${ZUVA_XVFB_DISPLAY:-97}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY=$display "${viewer[@]}" &
pids+=($!)
if [ "$CAMERA" = usb ]; then
  # The USB camera opens at window init, after the start-up probe has
  # waited for the WiFi camera in vain.
  sleep "${ZUVA_RUN_SECONDS:-6}"
else
  # The picture is live once the viewer has found the camera (its start-up
  # probe, then the watcher's) and opened the stream; a few seconds more let
  # the first frames, drawn black, go by.
  for _ in $(seq 200); do grep -q "action=stream" "$camera_log" && break; sleep 0.1; done
  if grep -q "action=stream" "$camera_log"; then
    sleep "${ZUVA_RUN_SECONDS:-3}"
  else
    echo "the viewer did not open the camera's stream; the screenshot shows the placeholder" >&2
  fi
fi
# The viewer's main window, cut out of the screen (Qt also names a 1 x 1
# helper window after the program); the whole screen when it is not found.
crop=()
for window in $(DISPLAY=$display xdotool search --onlyvisible --name '^ZUVA$' 2>/dev/null); do
  eval "$(DISPLAY=$display xdotool getwindowgeometry --shell "$window")"
  if [ "$WIDTH" -ge 900 ]; then
    crop=(-crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage)
    break
  fi
done
DISPLAY=$display import -window root "${crop[@]}" "$OUT"
echo "screenshot of the viewer: $OUT"
