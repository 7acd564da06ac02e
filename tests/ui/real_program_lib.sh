# Sourced by the end-to-end tests of the real program under Xvfb. Sets up a
# folder of the test's own ($work) that goes with it, and stops the
# processes listed in pids, newest first, when the script ends.
#
# Before sourcing, the script may set: BUILD_DIR (required), DISPLAY_NUMBER
# (default 94), failure_shot (where fail copies the screen) and
# cleanup_signal (default TERM).
: "${BUILD_DIR:?the build folder}"
DISPLAY_NUMBER=${DISPLAY_NUMBER:-${ZUVA_TEST_DISPLAY:-94}}
cleanup_signal=${cleanup_signal:-TERM}
failure_shot=${failure_shot:-}

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "-$cleanup_signal" "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Says why, shows the program's log and keeps the screen (when failure_shot
# is set), and ends the test.
fail() {
  echo "$*" >&2
  [ -f "$work/zuva.log" ] && cat "$work/zuva.log" >&2
  if [ -n "$failure_shot" ] && DISPLAY=:$DISPLAY_NUMBER import -window root "$failure_shot" 2>/dev/null; then
    echo "screen at the failure: $failure_shot" >&2
  fi
  exit 1
}

# A copy of the program of its own (config.cfg lives beside the executable:
# the build's file stays out of it) and user folders of its own; further
# arguments are more folders of $work to make.
program_folders() {
  local folder
  mkdir -p "$work/bin" "$work/config" "$work/runtime"
  for folder in "$@"; do mkdir -p "$work/$folder"; done
  chmod 700 "$work/runtime"
  cp "$BUILD_DIR/bin/zuva" "$work/bin/zuva"
  export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  unset WAYLAND_DISPLAY
}

# config.cfg of the copy: language (0 Chinese, 1 English) and one folder for
# pictures and videos.
write_config() {
  printf '{ "language" : %s, "SaveFilePath" : { "picture" : "%s", "video" : "%s" } }\n' "$1" "$2" "$2" \
    >"$work/bin/config.cfg"
}

# viewer: what starts the program in a network namespace of its own, where
# the WiFi camera's loopback address does not answer, so that a USB camera is
# the one in use; further arguments are more unshare options (--mount).
# Empty where no namespace can be had.
own_network() {
  viewer=()
  if unshare --net --map-root-user "$@" true 2>/dev/null; then
    viewer=(unshare --net --map-root-user "$@")
  else
    echo "no network namespace to be had: the WiFi camera's address must not answer here" >&2
  fi
}

# One emulated USB camera, MJPG 1280 x 720 at 30 frames a second, as the
# only capture device of what follows (ZUVA_EMULATED_CAMERAS).
one_usb_camera() {
  cat >"$work/cameras.json" <<'JSON'
{"cameras": [
  {"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": "MJPG", "width": 1280, "height": 720, "fps": [30]}]}
]}
JSON
  export ZUVA_EMULATED_CAMERAS=$work/cameras.json
}

# Xvfb on DISPLAY_NUMBER, 1280 x 800 unless a size is given (WxH), as the
# display of what follows.
start_xvfb() {
  Xvfb ":$DISPLAY_NUMBER" -screen 0 "${1:-1280x800}x24" -nolisten tcp -noreset &
  local xvfb=$!
  pids+=($xvfb)
  export DISPLAY=:$DISPLAY_NUMBER
  # Until it answers a client (up to 30 s on a loaded machine): its socket
  # alone may come before it serves. Without -noreset the server resets as
  # its last client leaves, and a client that connects meanwhile is refused.
  for _ in $(seq 300); do
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb :$DISPLAY_NUMBER did not start"
    xprop -root >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "Xvfb :$DISPLAY_NUMBER did not answer within 30 s"
}

# The main window: the one titled ZUVA at least 900 pixels wide (Qt also
# names a 1 x 1 helper window after the program), once the splash has made
# way for it; 1000 x 700 unless it opened maximised. Sets window, X, Y, WIDTH
# and HEIGHT; fails after 15 s.
find_main_window() {
  X=
  for _ in $(seq 150); do
    for window in $(xdotool search --onlyvisible --name '^ZUVA$' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$window")"
      [ "$WIDTH" -ge 900 ] && return 0
    done
    X=
    sleep 0.1
  done
  fail "no main window titled ZUVA"
}

# The mean saturation of the video area of the main window (at X, Y): the
# camera's picture is strongly coloured, the placeholder black and white.
video_saturation() {
  DISPLAY=:$DISPLAY_NUMBER import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "935x620+$X+$((Y + 80))" +repage -colorspace HSL -channel G -separate \
    -format '%[fx:mean]' info:
}
video_live() { awk -v s="$(video_saturation)" 'BEGIN { exit !(s > 0.4) }'; }
# Polls until the video area shows (live) or stops showing (placeholder)
# the picture, for at most 15 s.
wait_for_video() {
  for _ in $(seq 30); do
    if [ "$1" = live ] && video_live; then return 0; fi
    if [ "$1" = placeholder ] && ! video_live; then return 0; fi
    sleep 0.5
  done
  return 1
}

# The stand-in camera on 127.0.0.1:8080/8888 (15 frames a second, 640 x 480)
# and $work/bin/zuva under Xvfb, its standard error in $work/zuva.log; returns
# once the viewer streams, with its main window found.
start_streaming_viewer() {
  "$BUILD_DIR/bin/zuva-camera" --address 127.0.0.1 --http-port 8080 --event-port 8888 --fps 15 \
    --resolutions 640x480 >"$work/camera.log" &
  pids+=($!)
  start_xvfb
  "$work/bin/zuva" 2>"$work/zuva.log" &
  pids+=($!)
  for _ in $(seq 200); do grep -q "action=stream" "$work/camera.log" && break; sleep 0.1; done
  grep -q "action=stream" "$work/camera.log" || fail "the viewer did not open the camera's stream"
  sleep 2
  find_main_window
}

# The stand-in camera on 127.0.0.1:8080/8888 with these options, taking its
# commands ("event 2") from file descriptor 3, a FIFO that the script holds
# open; what it prints goes to $work/camera.log.
start_camera_with_input() {
  mkfifo "$work/camera.in"
  "$BUILD_DIR/bin/zuva-camera" --address 127.0.0.1 --http-port 8080 --event-port 8888 "$@" \
    <"$work/camera.in" >"$work/camera.log" &
  pids+=($!)
  exec 3>"$work/camera.in"
}

# Starts the command in the background (zuva: its pid; its standard error in
# $work/zuva.log) and waits until it has connected to the camera's event
# channel, one connection more than before.
start_viewer_connected() {
  local connected
  connected=$(grep -c '^event-connected' "$work/camera.log" || true)
  "$@" 2>"$work/zuva.log" &
  zuva=$!
  pids+=($zuva)
  for _ in $(seq 300); do
    [ "$(grep -c '^event-connected' "$work/camera.log" || true)" -gt "$connected" ] && break
    sleep 0.1
  done
  [ "$(grep -c '^event-connected' "$work/camera.log" || true)" -gt "$connected" ] \
    || fail "the viewer did not connect to the camera's event channel"
}

# Presses the camera's record button (event byte 2, written to the camera's
# input on descriptor 3) and waits up to 5 s for a new recording's file in the
# folder $1 (ending in "/"); sets video. False when none appeared.
record_event_new_video() {
  local before
  before=$(ls "$1" | grep -c '\.avi$' || true)
  echo "event 2" >&3
  for _ in $(seq 100); do
    [ "$(ls "$1" | grep -c '\.avi$' || true)" -gt "$before" ] && break
    sleep 0.05
  done
  video=$(ls -t "$1"*.avi 2>/dev/null | head -n 1)
  [ -n "$video" ] && [ "$(ls "$1" | grep -c '\.avi$')" -gt "$before" ]
}

# Sends SIGTERM to $zuva and waits up to 10 s for its end; sets ended_ms, the
# milliseconds from the signal to the end (10000 when it did not end: it is
# killed then).
terminate_zuva() {
  local sent
  sent=$(date +%s%N)
  kill -TERM "$zuva"
  for _ in $(seq 1000); do
    kill -0 "$zuva" 2>/dev/null || break
    sleep 0.01
  done
  ended_ms=$((($(date +%s%N) - sent) / 1000000))
  if kill -0 "$zuva" 2>/dev/null; then
    kill -KILL "$zuva"
    ended_ms=10000
  fi
  wait "$zuva" 2>/dev/null || true
}
