#!/bin/bash
# End to end with the real program, as a user with a real camera meets it:
# - started without a display: one line, status 1, no crash dump;
# - the WiFi camera at another address than the built-in one: 192.168.1.1,
#   the package's, on the loopback device of a network namespace this test
#   makes (nothing leaves the machine). Named by --camera-address, by
#   ZUVA_CAMERA_ADDRESS, by the setting stored from the window, and typed
#   into the window's "WiFi camera address…" dialog; a malformed address is
#   refused and the next source used;
# - a web server at the camera address that is not the camera (a router's
#   page): an emulated USB camera plugged in shows live, and the diagnostics
#   say once what answered.
set -euo pipefail
SOURCE_DIR=$1
BUILD_DIR=$2
if [ -z "${ZUVA_FIELD_NAMESPACE:-}" ]; then
  unshare --net --map-root-user true 2>/dev/null || { echo "no network namespace can be made here" >&2; exit 1; }
  exec env ZUVA_FIELD_NAMESPACE=1 unshare --net --map-root-user "$0" "$@"
fi
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-89}
failure_shot=$BUILD_DIR/real-program-field-failure.png
source "$(dirname "$0")/real_program_lib.sh"

ip link set lo up
ip addr add 192.168.1.1/32 dev lo

program_folders pictures state
write_config 1 "$work/pictures/"
export XDG_STATE_HOME=$work/state
: >"$work/zuva.log"

# --- No display.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/bin/zuva" 2>"$work/nodisplay.log" || status=$?
cat "$work/nodisplay.log"
[ "$status" = 1 ] || fail "without a display the program ended with status $status, not 1"
[ "$(wc -l <"$work/nodisplay.log")" = 1 ] || fail "without a display it said more than one line"
grep -q "no display" "$work/nodisplay.log" || fail "without a display it did not say so"
grep -q "crashed" "$work/nodisplay.log" && fail "without a display it reported a crash"
if compgen -G "$work/bin/*.dmp" >/dev/null || compgen -G "$work/state/zuva/*.dmp" >/dev/null; then
  fail "without a display it left a crash dump"
fi
echo "no display: status 1, one line, no dump"

start_xvfb

# The mean saturation of the video area of the 1000 x 700 window: the
# camera's colour bars are strongly coloured, the placeholder black and white.
saturation() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "935x620+$X+$((Y + 80))" +repage -colorspace HSL -channel G -separate \
    -format '%[fx:mean]' info:
}
live() { awk -v s="$(saturation)" 'BEGIN { exit !(s > 0.4) }'; }
wait_live() {
  for _ in $(seq 40); do live && return 0; sleep 0.5; done
  return 1
}

zuva=
start_zuva() {
  "$work/bin/zuva" "$@" 2>>"$work/zuva.log" &
  zuva=$!
  pids+=($zuva)
  find_main_window
}
stop_zuva() {
  kill "$zuva" 2>/dev/null || true
  wait "$zuva" 2>/dev/null || true
}

# --- The WiFi camera at 192.168.1.1.
"$BUILD_DIR/bin/zuva-camera" --address 192.168.1.1 --http-port 8080 --event-port 8888 --fps 15 \
  --resolutions 640x480 >"$work/camera.log" &
pids+=($!)
for _ in $(seq 50); do grep -q "http-port" "$work/camera.log" && break; sleep 0.1; done

streams() { grep -c "action=stream" "$work/camera.log" || true; }
expect_live() {
  local before=$1 what=$2
  for _ in $(seq 150); do [ "$(streams)" -gt "$before" ] && break; sleep 0.1; done
  [ "$(streams)" -gt "$before" ] || fail "$what: the viewer did not open the camera's stream"
  wait_live || fail "$what: the camera's picture does not show"
  echo "$what: live"
}

before=$(streams)
start_zuva --camera-address 192.168.1.1
expect_live "$before" "--camera-address 192.168.1.1"
stop_zuva

before=$(streams)
export ZUVA_CAMERA_ADDRESS=192.168.1.1
start_zuva
unset ZUVA_CAMERA_ADDRESS
expect_live "$before" "ZUVA_CAMERA_ADDRESS=192.168.1.1"
stop_zuva

# Set from the window: the link on the placeholder opens the dialog; a
# malformed address is refused in a box, then the camera's is taken.
open_address_dialog() {
  # The link under the placeholder's text, in the middle of the video area.
  xdotool mousemove $((X + 467)) $((Y + 80 + 310 + 64 + 14)) sleep 0.2 click 1
  dialog=
  for _ in $(seq 50); do
    dialog=$(xdotool search --onlyvisible --name '^WiFi camera address$' 2>/dev/null | head -1 || true)
    [ -n "$dialog" ] && return 0
    sleep 0.1
  done
  fail "the link on the placeholder did not open the address dialog"
}
start_zuva
sleep 2
live && fail "a picture shows with nothing at the built-in address"
open_address_dialog
xdotool windowfocus --sync "$dialog" key ctrl+a type "192.168.1"
xdotool key Return
box=
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^WiFi camera address$' 2>/dev/null | head -1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "the malformed address was not refused in a box"
import -window root "$BUILD_DIR/real-program-field-refused.png"
xdotool windowfocus --sync "$box" key Return
sleep 0.5
if grep -q "address" "$work/config/zuva/view.conf" 2>/dev/null; then fail "the malformed address was stored"; fi
before=$(streams)
open_address_dialog
xdotool windowfocus --sync "$dialog" key ctrl+a type "192.168.1.1"
xdotool key Return
expect_live "$before" "typed into the window"
grep -q "address=192.168.1.1" "$work/config/zuva/view.conf" || fail "the address set in the window was not kept"
if grep -q "192.168" "$work/bin/config.cfg"; then fail "the address went into config.cfg"; fi
stop_zuva

# The stored setting, and a malformed option passed over for it.
before=$(streams)
start_zuva --camera-address 192.168.1
expect_live "$before" "the stored setting, with a malformed option passed over"
grep -q -- '--camera-address "192.168.1" is not an IPv4 address' "$work/zuva.log" || fail "the malformed option was not told"
stop_zuva

# --- A web server at the camera address that is not the camera (a router's
# page), and a USB camera plugged in three seconds after the start.
ip addr add 192.168.1.2/32 dev lo
mkdir -p "$work/router" "$work/config2"
echo '<html><body>Router login</body></html>' >"$work/router/index.html"
python3 -u -m http.server 8080 --bind 192.168.1.2 --directory "$work/router" >"$work/router.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "Serving HTTP" "$work/router.log" && break; sleep 0.1; done
grep -q "Serving HTTP" "$work/router.log" || fail "the router's web server did not start"
cat >"$work/cameras.json" <<'JSON'
{"cameras": [{"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": "MJPG", "width": 1280, "height": 720,
  "fps": [30]}], "arrive_after_s": 3}]}
JSON
: >"$work/zuva.log"
export XDG_CONFIG_HOME=$work/config2 ZUVA_EMULATED_CAMERAS=$work/cameras.json
start_zuva --camera-address 192.168.1.2
wait_live || fail "beside a router's page, the USB camera plugged in is not shown"
asked=$(grep -c "action=getInfo" "$work/router.log" || true)
[ "$asked" -ge 2 ] || fail "the router was asked $asked times what it is"
said=$(grep -c "192.168.1.2 answers the probe but is not the camera" "$work/zuva.log" || true)
[ "$said" = 1 ] || fail "the diagnostics said $said times what answered, not once"
grep "answers the probe but is not the camera" "$work/zuva.log"
echo "beside a router's page (asked $asked times): the USB camera is live"
stop_zuva
