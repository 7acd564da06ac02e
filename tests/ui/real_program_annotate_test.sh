#!/bin/bash
# End to end with the real program under Xvfb, from the keyboard and the
# mouse: the stand-in camera on 127.0.0.1:8080/8888, zuva in English.
# Ctrl+E on the live picture takes a picture and opens it in the annotation
# editor; C and a drag of 200 screen pixels with "10" Enter calibrate, M and
# a drag of 400 pixels in another direction measures, A and a drag draws an
# arrow; Ctrl+S keeps the annotations, Ctrl+Shift+S exports. The capture is
# byte for byte what it was, the sidecar holds a 10 mm calibration, a 20 mm
# measurement (within 2 %) and an arrow, and the export differs from the
# capture only where the shapes and the caption are. The screenshot of the
# editor and the export stay in the build folder.
set -euo pipefail
BUILD_DIR=$2
shot_copy=$BUILD_DIR/real-program-annotate.png
failure_shot=$shot_copy

source "$(dirname "$0")/real_program_lib.sh"
program_folders pictures
pictures=$work/pictures/
write_config 1 "$pictures"

start_streaming_viewer
xdotool windowfocus --sync "$window"
xdotool key ctrl+e
for _ in $(seq 50); do compgen -G "$pictures*.jpg" >/dev/null && break; sleep 0.1; done
shopt -s nullglob
snapshots=("$pictures"*.jpg)
[ ${#snapshots[@]} -eq 1 ] || fail "expected one picture after Ctrl+E, found ${#snapshots[@]}"
capture=${snapshots[0]}
stem=${capture%.jpg}
sleep 1
before=$(sha256sum <"$capture")

# A drag as a hand makes it: pressed, moved in steps, released.
drag() {
  local x0=$((X + $1)) y0=$((Y + $2)) x1=$((X + $3)) y1=$((Y + $4)) i
  xdotool mousemove "$x0" "$y0" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((x0 + (x1 - x0) * i / 8)) $((y0 + (y1 - y0) * i / 8))
    sleep 0.03
  done
  xdotool mouseup 1
  sleep 0.2
}

# The picture (640 x 480) fills the editor's height: the drags lie on it.
xdotool key c
drag 300 300 500 300
xdotool type --delay 50 10
xdotool key Return
sleep 0.2
xdotool key m
drag 250 180 490 500
xdotool key a
drag 600 200 700 300
sleep 0.3
import -window root "$work/shot.png"
cp "$work/shot.png" "$shot_copy"
xdotool key ctrl+s
sleep 0.5
xdotool key ctrl+shift+s
for _ in $(seq 50); do [ -f "$stem-annotated.png" ] && break; sleep 0.1; done

[ -f "$stem.annotations.json" ] || fail "no sidecar after Ctrl+S"
[ -f "$stem-annotated.png" ] || fail "no export after Ctrl+Shift+S"
[ "$(sha256sum <"$capture")" = "$before" ] || fail "the capture changed"

# The sidecar: what was drawn, and where (for the export's check).
cat >"$work/sidecar.py" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
cal = doc["calibration"]
assert cal["length"] == 10 and cal["unit"] == "mm", cal
lengths = [s for s in doc["shapes"] if s["type"] == "length"]
arrows = [s for s in doc["shapes"] if s["type"] == "arrow"]
assert len(lengths) == 1 and len(arrows) == 1, doc["shapes"]
assert lengths[0]["unit"] == "mm" and abs(lengths[0]["length"] - 20) <= 0.4, lengths[0]
print("measured %s mm" % lengths[0]["length"], file=sys.stderr)
# The regions the shapes may change, with room for their labels and halos.
margin = 60
for points in [cal["points"]] + [s["points"] for s in doc["shapes"]]:
    xs = [p[0] for p in points]; ys = [p[1] for p in points]
    print("rectangle %d,%d %d,%d" % (min(xs) - margin, min(ys) - margin, max(xs) + margin * 3, max(ys) + margin))
PY
boxes=$(python3 "$work/sidecar.py" "$stem.annotations.json") \
  || fail "the sidecar does not hold what was drawn: $(cat "$stem.annotations.json")"

# Outside those regions and the caption strip (the bottom 10 %), the export
# is the capture as decoded.
size=$(identify -format '%wx%h' "$capture")
[ "$(identify -format '%wx%h' "$stem-annotated.png")" = "$size" ] || fail "the export is not at the capture's size"
height=${size#*x}
mask=(-fill black -draw "rectangle 0,$((height - height / 10)) 100000,100000")
while read -r rect; do mask+=(-draw "$rect"); done <<<"$boxes"
convert "$capture" "${mask[@]}" "$work/a.png"
convert "$stem-annotated.png" "${mask[@]}" "$work/b.png"
differing=$(compare -metric AE -fuzz 3% "$work/a.png" "$work/b.png" null: 2>&1 || true)
echo "pixels differing outside the shapes and caption: $differing"
[ "$differing" = 0 ] || fail "the export differs from the capture outside the shapes"
changed=$(compare -metric AE -fuzz 3% "$capture" "$stem-annotated.png" null: 2>&1 || true)
[ "${changed%.*}" -gt 1000 ] || fail "the export shows nothing drawn ($changed pixels differ)"
cp "$stem-annotated.png" "$BUILD_DIR/real-program-annotated-export.png"
echo "Ctrl+E annotated $(basename "$capture"); the editor is on the screenshot ($shot_copy), the export beside it"
