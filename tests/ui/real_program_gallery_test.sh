#!/bin/bash
# End to end with the real program under Xvfb: the gallery of captures and
# the shortcuts sheet from the keyboard. The stand-in camera on
# 127.0.0.1:8080/8888, zuva in English. A picture and a recording are taken,
# Ctrl+G shows both in the strip over the bottom of the picture, Enter opens
# the video with the desktop's program for it (xdg-open, with a handler of
# the test's own), Delete moves the picture to the trash of the test's home,
# F1 shows the sheet of keys. The screenshot stays in the build folder.
set -euo pipefail
BUILD_DIR=$2
shot_copy=$BUILD_DIR/real-program-gallery.png
failure_shot=$shot_copy

source "$(dirname "$0")/real_program_lib.sh"
program_folders pictures data/applications
pictures=$work/pictures/
write_config 1 "$pictures"
# The home and its trash are the test's own, on the pictures' file system.
export HOME=$work XDG_DATA_HOME=$work/data

# What the desktop opens pictures, videos and folders with: a script that
# notes its argument.
cat >"$work/opener" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
SCRIPT
chmod +x "$work/opener"
cat >"$XDG_DATA_HOME/applications/zuva-test-opener.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Test opener
Exec=$work/opener %f
MimeType=image/jpeg;video/x-msvideo;video/avi;inode/directory;
NoDisplay=true
DESKTOP
{
  echo '[Default Applications]'
  for type in image/jpeg video/x-msvideo video/avi inode/directory; do echo "$type=zuva-test-opener.desktop"; done
} >"$XDG_CONFIG_HOME/mimeapps.list"

start_streaming_viewer
xdotool windowfocus --sync "$window"
shopt -s nullglob

xdotool key Return
for _ in $(seq 100); do compgen -G "$pictures*.jpg" >/dev/null && break; sleep 0.1; done
snapshots=("$pictures"*.jpg)
[ ${#snapshots[@]} -eq 1 ] || fail "expected one picture after Return, found ${#snapshots[@]}"
picture=${snapshots[0]}
xdotool key space
sleep 2.5
xdotool key space
for _ in $(seq 100); do compgen -G "$pictures*.avi" >/dev/null && break; sleep 0.1; done
videos=("$pictures"*.avi)
[ ${#videos[@]} -eq 1 ] || fail "expected one video, found ${#videos[@]}"
video=${videos[0]}
sleep 2.5 # the notices go

# The strip: a dark panel 150 pixels high over the bottom of the picture,
# the two thumbnails in it (the camera's picture is strongly coloured).
xdotool key ctrl+g
sleep 2
import -window root "$work/shot.png"
cp "$work/shot.png" "$shot_copy"
strip_top=$((Y + 80 + 620 - 150))
panel=$(convert "$work/shot.png" -crop "300x3+$((X + 600))+$((strip_top + 40))" +repage -unique-colors -format '%c' \
  histogram:info:- | tr -d ' ')
echo "the strip's colours right of the thumbnails: $panel"
[ "$(wc -l <<<"$panel")" -eq 1 ] || fail "no plain panel over the bottom of the picture"
thumbs=$(convert "$work/shot.png" -crop "280x72+$((X + 8))+$((strip_top + 30))" +repage -colorspace HSL -channel G \
  -separate -format '%[fx:mean]' info:)
echo "mean saturation where the two thumbnails are: $thumbs"
awk -v s="$thumbs" 'BEGIN { exit !(s > 0.25) }' || fail "no thumbnails of the camera's pictures in the strip"

# Enter: the newest, the video, with the desktop's program.
xdotool key Return
for _ in $(seq 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
[ -s "$work/opened" ] || fail "nothing was opened"
[ "$(cat "$work/opened")" = "$video" ] || fail "opened $(cat "$work/opened"), not $video"
echo "Enter opened $(basename "$video") with the desktop's program for it"

# Right, Delete: the picture goes to the trash, whole.
xdotool key Right Delete
sleep 1
name=$(basename "$picture")
[ ! -e "$picture" ] || fail "the picture is still in the save folder"
[ -f "$XDG_DATA_HOME/Trash/files/$name" ] || fail "the picture is not in the trash"
[ -f "$XDG_DATA_HOME/Trash/info/$name.trashinfo" ] || fail "the trash has no information on the picture"
djpeg "$XDG_DATA_HOME/Trash/files/$name" >/dev/null || fail "the picture in the trash does not decode"
echo "Delete moved $name to $XDG_DATA_HOME/Trash/files"

# Escape closes the strip; F1 shows the sheet of keys over the middle of the
# window, Escape closes it.
xdotool key Escape
sleep 0.5
xdotool key F1
sleep 1
import -window root "$work/sheet.png"
# Beside the short rows of its last section the sheet is bare: dark, where
# the camera's bars are bright.
sheet=$(convert "$work/sheet.png" -crop "100x40+$((X + 680))+$((Y + 560))" +repage -format '%[fx:mean]' info:)
echo "mean brightness of the sheet right of its last rows: $sheet"
awk -v m="$sheet" 'BEGIN { exit !(m < 0.2) }' || fail "no sheet of keys over the window"
xdotool key Escape
sleep 0.5
grep -E "open file:|open folder:" "$work/zuva.log" && fail "the program could not open something"
echo "the gallery and the sheet work in the real program ($shot_copy)"
