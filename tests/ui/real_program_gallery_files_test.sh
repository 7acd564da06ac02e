#!/bin/bash
# The gallery and the files it is given, end to end with the real program
# under Xvfb: the stand-in camera on 127.0.0.1:8080/8888, zuva in English.
# - Two pictures whose names differ only in a byte that is not UTF-8
#   ("bad\xff.jpg") and its U+FFFD stand-in: Delete moves the one chosen.
# - The file being recorded is not moved to the trash, with the reason.
# - A trash whose info folder cannot be written (a file in its place):
#   Delete says so, the file stays, and SIGTERM still ends the program.
# Screenshots of the notices stay in the build folder.
set -euo pipefail
BUILD_DIR=$2
shots=$BUILD_DIR/real-program-gallery-files
failure_shot=$shots-failure.png
# A program blocked by a file ignores SIGTERM: the end of the test must not
# wait for it.
cleanup_signal=KILL

source "$(dirname "$0")/real_program_lib.sh"
program_folders pictures data
pictures=$work/pictures/
write_config 1 "$pictures"
export HOME=$work XDG_DATA_HOME=$work/data

start_streaming_viewer
zuva=${pids[-1]}
xdotool windowfocus --sync "$window"
shopt -s nullglob

# The notice over the picture, as a person reads it: a crop of the screen
# kept as $shots-$1.png.
shot() {
  import -window root "$work/shot.png"
  convert "$work/shot.png" -crop "935x200+$X+$((Y + 80 + 620 - 200))" +repage "$shots-$1.png"
  echo "screenshot: $shots-$1.png"
}
# True while the program answers: the camera's moving picture above the
# strip is still painted anew (a window whose thread is held is not).
answering() {
  local crop="900x300+$((X + 15))+$((Y + 90))" one two
  one=$(import -window root png:- | convert - -crop "$crop" +repage -format '%#' info:)
  sleep 0.5
  two=$(import -window root png:- | convert - -crop "$crop" +repage -format '%#' info:)
  [ "$one" != "$two" ]
}

xdotool key Return
for _ in $(seq 100); do compgen -G "$pictures*.jpg" >/dev/null && break; sleep 0.1; done
snapshots=("$pictures"*.jpg)
[ ${#snapshots[@]} -eq 1 ] || fail "expected one picture after Return, found ${#snapshots[@]}"
cp "${snapshots[0]}" "$pictures/bad"$'\xef\xbf\xbd'".jpg"
sleep 0.05
cp "${snapshots[0]}" "$pictures/bad"$'\xff'".jpg"

# --- The chosen name, by its bytes: the newest, first in the strip.
xdotool key ctrl+g
sleep 2
xdotool key Delete
sleep 1
shot trashed
[ ! -e "$pictures/bad"$'\xff'".jpg" ] || fail "bad\\xff.jpg is still in the save folder"
[ -e "$pictures/bad"$'\xef\xbf\xbd'".jpg" ] || fail "Delete on bad\\xff.jpg moved its twin bad\\xef\\xbf\\xbd.jpg"
[ -f "$XDG_DATA_HOME/Trash/files/bad"$'\xff'".jpg" ] || fail "bad\\xff.jpg is not in the trash"
echo "Delete on bad\\xff.jpg moved it, and left bad\\xef\\xbf\\xbd.jpg"

# --- The recording: listed anew while it runs, refused.
xdotool key Escape space
sleep 2
video=$(ls -t "$pictures"*.avi | head -n 1)
xdotool key ctrl+g
sleep 2
xdotool key Delete
sleep 1
shot recording
[ -f "$video" ] || fail "the file being recorded was moved away"
xdotool key space
sleep 1.5
[ -f "$video" ] || fail "the recording is gone after it ended"
echo "Delete on the file being recorded was refused; $(basename "$video") stayed"

# --- A trash that cannot take the file: its info folder a plain file. The
# newest picture, first in the strip.
mkdir -p "$XDG_DATA_HOME/Trash/files"
rm -rf "$XDG_DATA_HOME/Trash/info"
echo "not a folder" >"$XDG_DATA_HOME/Trash/info"
cp "${snapshots[0]}" "$pictures/fresh.jpg"
xdotool key Escape
sleep 1
xdotool key ctrl+g
sleep 2
xdotool key Delete
sleep 1
shot trash-unwritable
answering || fail "Delete into a trash that cannot be written: the window no longer answers"
[ -f "$pictures/fresh.jpg" ] || fail "fresh.jpg left the save folder though the trash could not take it"
terminate_zuva
[ "$ended_ms" -lt 3000 ] || fail "SIGTERM after a Delete into an unwritable trash: ended after $ended_ms ms"
echo "a trash that cannot be written: told, nothing moved, ended $ended_ms ms after SIGTERM"
