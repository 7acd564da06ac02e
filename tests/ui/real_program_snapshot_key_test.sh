#!/bin/bash
# End to end with the real program under Xvfb, used from the keyboard: the
# stand-in camera on 127.0.0.1:8080/8888, zuva started in English; Return
# takes a picture, and the notice that names it is on the screen, over the
# bottom of the live picture. The screenshot stays in the build folder.
set -euo pipefail
BUILD_DIR=$2
shot_copy=$BUILD_DIR/real-program-snapshot-key.png
failure_shot=$shot_copy

source "$(dirname "$0")/real_program_lib.sh"
program_folders pictures
pictures=$work/pictures/
write_config 1 "$pictures"

start_streaming_viewer

# No window manager: the keyboard goes where the focus is put.
xdotool windowfocus --sync "$window"
xdotool key Return
for _ in $(seq 50); do compgen -G "$pictures*.jpg" >/dev/null && break; sleep 0.1; done
shopt -s nullglob
snapshots=("$pictures"*.jpg)
[ ${#snapshots[@]} -eq 1 ] || fail "expected one picture after Return, found ${#snapshots[@]}"
sleep 0.4
import -window root "$work/shot.png"
cp "$work/shot.png" "$shot_copy"

# The notice: a dark panel 36 pixels high whose bottom is 20 pixels above the
# picture's (the video area is 935 x 620 at (0, 80) of the window), centred
# on it, with the file's name in white.
centre=$((X + 467))
top=$((Y + 699 - 20 - 36))
panel=$(convert "$work/shot.png" -crop "120x3+$((centre - 60))+$((top + 2))" +repage -unique-colors -format '%c' \
  histogram:info:- | tr -d ' ')
echo "the panel's colours: $panel"
[ "$(wc -l <<<"$panel")" -eq 1 ] && grep -qi '#202020' <<<"$panel" || fail "no notice panel over the picture"
text=$(convert "$work/shot.png" -crop "240x16+$((centre - 120))+$((top + 10))" +repage -colorspace Gray \
  -threshold 70% -format '%[fx:mean]' info:)
echo "share of light pixels in the notice's text row: $text"
awk -v t="$text" 'BEGIN { exit !(t > 0.03) }' || fail "the notice shows no text"
echo "Return took $(basename "${snapshots[0]}"); the notice is on the screenshot ($shot_copy)"
