#!/bin/bash
# Files whose open blocks, and a close while the program starts. The real
# program under Xvfb:
# - view.conf, capture.conf and camera-controls.json are FIFOs (as anything
#   else whose open blocks would be): the main window still comes, with the
#   emulated USB camera's picture live in it (its remembered values are read
#   as it opens), each file is told on standard error as unusable, and
#   SIGTERM ends the program.
# - SIGTERM while the start-up worker asks a host that takes the connection
#   and never answers (the camera's question, two seconds at most) ends the
#   program at once, not when the question gives up. The seconds from the
#   signal to the end are printed.
set -euo pipefail
BUILD_DIR=$2
DISPLAY_NUMBER=${ZUVA_TEST_DISPLAY:-93}
# A program blocked in a settings file ignores SIGTERM: the end of the test
# must not wait for it.
cleanup_signal=KILL

source "$(dirname "$0")/real_program_lib.sh"
program_folders pictures
write_config 1 "$work/pictures/"
start_xvfb

# find_main_window, false instead of failing: tried in a subshell whose fail
# only ends the subshell, then once more here to set its variables.
find_main_window_quietly() { (fail() { exit 1; } && find_main_window) && find_main_window; }

# --- FIFOs as the user's settings files.
mkdir -p "$XDG_CONFIG_HOME/zuva"
for name in view.conf capture.conf camera-controls.json; do mkfifo "$XDG_CONFIG_HOME/zuva/$name"; done
one_usb_camera
own_network
"${viewer[@]}" "$work/bin/zuva" 2>"$work/zuva.log" &
zuva=$!
pids+=($zuva)
shown=no
live=no
if find_main_window_quietly; then
  shown=yes
  wait_for_video live && live=yes
fi
terminate_zuva
echo "FIFOs as view.conf, capture.conf and camera-controls.json: window shown $shown, picture live $live;" \
  "ended $ended_ms ms after SIGTERM"
[ "$shown" = yes ] || fail "FIFOs as settings files: no main window"
[ "$live" = yes ] || fail "FIFOs as settings files: the USB camera's picture never showed (a frozen window?)"
[ "$ended_ms" -lt 3000 ] || fail "FIFOs as settings files: the program took $ended_ms ms to end after SIGTERM"
for name in view.conf capture.conf camera-controls.json; do
  grep -q "$name.*not a regular file" "$work/zuva.log" || fail "$name as a FIFO was not told on standard error"
done
rm -f "$XDG_CONFIG_HOME/zuva/"*

# --- SIGTERM while the start-up worker waits for the camera's answer: a
# listener at the camera's address that takes connections and says nothing.
export ZUVA_EMULATED_CAMERAS=$1/tests/ui/data/no-usb-cameras.json
python3 - 127.0.0.1 8080 >"$work/silent.log" <<'PY' &
import socket, sys, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((sys.argv[1], int(sys.argv[2])))
server.listen(8)
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
    print("accepted", flush=True)
PY
pids+=($!)
for _ in $(seq 50); do ss -ltn | grep -q ':8080 ' && break; sleep 0.1; done
"$work/bin/zuva" 2>"$work/zuva.log" &
zuva=$!
pids+=($zuva)
for _ in $(seq 150); do grep -q accepted "$work/silent.log" && break; sleep 0.1; done
grep -q accepted "$work/silent.log" || fail "the start-up worker never asked the camera's address"
sleep 0.2
terminate_zuva
echo "SIGTERM during the start-up question: ended $ended_ms ms after the signal"
[ "$ended_ms" -lt 1000 ] || fail "SIGTERM during the start-up question: the program took $ended_ms ms to end"
echo "settings files that block and a close during start-up both leave promptly"
