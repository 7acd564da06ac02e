#!/bin/bash
# End to end with the real program under Xvfb, as a desktop user meets it,
# with and without a window manager (openbox):
#  1. No window manager, no camera: Space tells in the window that there is
#     no camera, the gallery button that no program opens folders; the
#     maximise button fills the screen with the whole layout, the button
#     column included; a double click on the header restores and maximises.
#  2. openbox and the stand-in camera: a click opens the resolution list and
#     it stays open; a click on an entry chooses it (the camera is asked for
#     it on OK); Escape closes the list. A double click on the header
#     maximises and restores.
#  3. openbox on a 1366 x 768 screen at 125 %: the window opens maximised,
#     wholly on the screen, and a notice is seen.
#  4. Two USB cameras: the selection window is a dialog transient for the
#     main window.
#  5. xdg-open installed, but with no program for folders or addresses (it
#     says "no method available" and ends with 3): Ctrl+O and the contact
#     page's address are told in the window once it has ended.
# In 2, the settings asked for while recording (the gear, Ctrl+2) say why
# they wait.
# Screenshots of each stay in the build folder (real-program-desktop-*.png).
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-93}
shots=$BUILD_DIR/real-program-desktop
failure_shot=$shots-failure.png

source "$(dirname "$0")/real_program_lib.sh"
program_folders pictures empty
write_config 1 "$work/pictures/"
# No program to open folders and addresses with: nothing on the path.
unset BROWSER DEFAULT_BROWSER
nopath=$work/empty

# No camera: a network of its own, where the WiFi camera's loopback address
# does not answer.
own_network

# Stops everything started so far, newest first, and waits for the X
# server's socket to go, so that the next one can take the display.
stop_all() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  pids=()
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] || break; sleep 0.1; done
}

# openbox, once it manages the screen (up to 20 s on a loaded machine).
start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  local wm=$!
  pids+=($wm)
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/openbox.log" >&2
  fail "openbox did not start"
}

start_zuva() {
  "${viewer[@]}" env PATH="$nopath" "$work/bin/zuva" 2>"$work/zuva.log" &
  pids+=($!)
}

start_zuva_online() {
  env PATH="$nopath" "$work/bin/zuva" 2>"$work/zuva.log" &
  pids+=($!)
}

geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
}

# Waits up to 5 s for the window's geometry to become $1; X, Y, WIDTH and
# HEIGHT are then the new ones.
wait_geometry() {
  for _ in $(seq 50); do
    if [ "$(geometry)" = "$1" ]; then
      eval "$(xdotool getwindowgeometry --shell "$window")"
      return 0
    fi
    sleep 0.1
  done
  fail "the window is $(geometry), not $1"
}

shoot() {
  import -window root "$shots-$1.png"
}

# Pixels of the screenshot $1 in the notice's red (the failure colour).
red_pixels() {
  convert "$shots-$1.png" -fuzz 12% -fill '#00FF00' -opaque '#FF5050' -fill black +opaque '#00FF00' \
    -format '%[fx:round(mean*w*h*3)]' info:
}

expect_notice() {
  local red
  red=$(red_pixels "$1")
  echo "$1: $red pixels of the notice's red on the screen"
  [ "$red" -ge 40 ] || fail "$1: no notice in red on the screen"
}

# The notice over the bottom of the picture, counted inside its dark box
# alone: a live picture may be red itself (the stand-in camera's bars), but
# not under the box, which darkens it.
notice_box_red() {
  convert "$shots-$1.png" -crop "300x24+$((X + 317))+$((Y + 650))" +repage -fuzz 12% -fill '#00FF00' \
    -opaque '#FF5050' -fill black +opaque '#00FF00' -format '%[fx:round(mean*w*h*3)]' info:
}

expect_notice_box() {
  local red
  red=$(notice_box_red "$1")
  echo "$1: $red pixels of the notice's red in its box"
  [ "$red" -ge 40 ] || fail "$1: no notice in red over the picture"
}

# Clicks at a point of the window (its own coordinates).
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.2 click 1
  sleep 0.6
}

double_click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) sleep 0.2 click --repeat 2 --delay 80 1
  sleep 1
}

# --- 1. No window manager, no camera --------------------------------------
start_xvfb
start_zuva
find_main_window
normal=$(geometry)
echo "the window at the start: $normal"
xdotool windowfocus --sync "$window"
xdotool key space
sleep 0.5
shoot no-camera
expect_notice no-camera
sleep 4.5 # the notice goes
# The gallery button, the third of the column.
click 969 445
shoot gallery
expect_notice gallery

# The record button of the column as the layout draws it, to find again.
convert "$shots-no-camera.png" -crop "44x29+$((X + 948))+$((Y + 267))" +repage "$work/record.png"
click 940 26 # maximise
wait_geometry 1280x800+0+0
sleep 1
shoot maximised
# The column at the right edge of the screen, its record button where the
# maximised layout puts it: 80 + 22 + (720 - 22 - 320) / 2 + 26 from the top.
convert "$shots-maximised.png" -crop "44x29+$((1280 - 65 + 13))+$((80 + 22 + 189 + 26))" +repage "$work/record-max.png"
differ=$(compare -metric AE "$work/record.png" "$work/record-max.png" null: 2>&1 || true)
echo "the record button, maximised: $differ pixels differ from the window's own"
[ "${differ%% *}" -le 20 ] || fail "the record button is not at the right edge of the maximised window"

# A double click on the header restores and maximises.
double_click 600 40
wait_geometry "$normal"
double_click 600 40
wait_geometry 1280x800+0+0
stop_all

# --- 2. openbox and the stand-in camera ------------------------------------
start_xvfb
start_openbox
"$BUILD_DIR/bin/zuva-camera" --address 127.0.0.1 --http-port 8080 --event-port 8888 --fps 10 \
  --resolutions 640x480,1280x720 >"$work/camera.log" &
pids+=($!)
start_zuva_online
for _ in $(seq 200); do grep -q "action=stream" "$work/camera.log" && break; sleep 0.1; done
grep -q "action=stream" "$work/camera.log" || fail "the viewer did not open the camera's stream"
find_main_window
normal=$(geometry)
echo "the window under openbox: $normal"

# The settings page; one click on the list of resolutions opens it.
click 151 41
click 428 161
shoot list-open
white=$(convert "$shots-list-open.png" -crop "280x50+$((X + 290))+$((Y + 180))" +repage -colorspace Gray \
  -format '%[fx:mean]' info:)
echo "the list's area after one click: mean brightness $white"
awk -v m="$white" 'BEGIN { exit !(m > 0.7) }' || fail "one click did not leave the list open"
# Its first entry, 1280x720 (640x480 is the camera's own), then OK.
click 428 190
click 605 549
for _ in $(seq 50); do grep -q "setResolution&width_height=1280x720" "$work/camera.log" && break; sleep 0.1; done
grep -q "setResolution&width_height=1280x720" "$work/camera.log" || fail "the entry clicked was not chosen"

# While recording the gear is greyed; pressed, and by its key, it says why.
xdotool key ctrl+1
sleep 1
xdotool key space
sleep 1
shoot recording
red=$(notice_box_red recording)
echo "recording, nothing told yet: $red pixels of the notice's red where its box would be"
[ "$red" -lt 40 ] || fail "red where the notice would be before anything was told"
click 151 41
shoot settings-while-recording
expect_notice_box settings-while-recording
sleep 4.5 # the notice goes
xdotool key ctrl+2
sleep 0.5
shoot settings-key-while-recording
expect_notice_box settings-key-while-recording
xdotool key space
sleep 1

# Open again, and Escape closes it.
click 151 41
click 428 161
xdotool key Escape
sleep 0.5
shoot list-closed
dark=$(convert "$shots-list-closed.png" -crop "280x50+$((X + 290))+$((Y + 180))" +repage -colorspace Gray \
  -format '%[fx:mean]' info:)
awk -v m="$dark" 'BEGIN { exit !(m < 0.3) }' || fail "Escape did not close the list (brightness $dark)"

# The header: a double click maximises, another restores.
double_click 600 40
wait_geometry 1280x800+0+0
double_click 600 40
wait_geometry "$normal"
stop_all

# --- 3. A small screen at 125 % ---------------------------------------------
start_xvfb 1366x768
start_openbox
QT_SCALE_FACTOR=1.25 start_zuva
find_main_window
at=$(geometry)
echo "the window on 1366 x 768 at 125 %: $at"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1366 ] && [ $((Y + HEIGHT)) -le 768 ] \
  || fail "the window ($at) is not wholly on the 1366 x 768 screen"
xdotool windowactivate --sync "$window"
xdotool key space
sleep 0.5
shoot small-screen
expect_notice small-screen
stop_all

# --- 4. The selection window of two USB cameras -----------------------------
cat >"$work/cameras.json" <<'JSON'
{"cameras": [
  {"name": "USB Camera", "serial": "A1", "formats": [{"fourcc": "MJPG", "width": 640, "height": 480, "fps": [15]}]},
  {"name": "USB Camera", "serial": "B2", "formats": [{"fourcc": "MJPG", "width": 640, "height": 480, "fps": [15]}]}
]}
JSON
start_xvfb
ZUVA_EMULATED_CAMERAS=$work/cameras.json start_zuva
find_main_window
main=$window
selection=
for _ in $(seq 100); do
  selection=$(xdotool search --onlyvisible --name '^WinSelectDev$' 2>/dev/null | head -1) && [ -n "$selection" ] && break
  sleep 0.1
done
[ -n "$selection" ] || fail "no camera selection window"
shoot selection
props=$(xprop -id "$selection" WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE)
echo "$props"
transient=$(sed -n 's/^WM_TRANSIENT_FOR(WINDOW): window id # //p' <<<"$props")
[ -n "$transient" ] && [ $((transient)) -eq "$main" ] || fail "the selection window is not transient for the main window"
grep -q '_NET_WM_WINDOW_TYPE_DIALOG' <<<"$props" || fail "the selection window is no dialog"
stop_all

# --- 5. An xdg-open that finds no program -----------------------------------
mkdir -p "$work/failing"
cat >"$work/failing/xdg-open" <<'SCRIPT'
#!/bin/sh
echo "xdg-open: no method available for opening '$1'" >&2
exit 3
SCRIPT
chmod +x "$work/failing/xdg-open"
start_xvfb
nopath=$work/failing start_zuva
find_main_window
xdotool windowfocus --sync "$window"
xdotool key ctrl+o
sleep 1.5
shoot opener-folder
expect_notice opener-folder
sleep 4.5 # the notice goes
xdotool key ctrl+4
sleep 0.5
click 248 232 # the address on the contact page
sleep 1
shoot opener-address
expect_notice opener-address
[ "$(grep -c 'no method available' "$work/zuva.log")" -eq 2 ] || fail "xdg-open was not asked twice"

echo "no camera told, whole window maximised and restored, a list that stays open, settings refused while" \
  "recording told, a small screen, a dialog, a failing opener told"
