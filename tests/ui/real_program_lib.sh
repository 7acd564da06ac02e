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

# Xvfb on DISPLAY_NUMBER, 1280 x 800, as the display of what follows.
start_xvfb() {
  Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.1; done
  export DISPLAY=:$DISPLAY_NUMBER
}

# The main window: the 1000 pixels wide one titled ZUVA (Qt also names a
# 1 x 1 helper window after the program), once the splash has made way for
# it. Sets window, X, Y, WIDTH and HEIGHT; fails after 10 s.
find_main_window() {
  X=
  for _ in $(seq 100); do
    for window in $(xdotool search --onlyvisible --name '^ZUVA$' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$window")"
      [ "$WIDTH" -eq 1000 ] && return 0
    done
    X=
    sleep 0.1
  done
  fail "no 1000 pixels wide window titled ZUVA"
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
