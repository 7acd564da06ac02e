#!/bin/bash
# End to end with the real program: `make run`'s script starts the stand-in
# camera on 127.0.0.1:8080/8888 and zuva under Xvfb, and takes a screenshot.
# The live picture must fill the video area: the camera's colour bars are
# strongly saturated, the placeholder shown without a camera is black and
# white.
set -euo pipefail
SOURCE_DIR=$1
BUILD_DIR=$2
CAMERA=${3:-wifi} # usb: the emulated USB camera's colour bars
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT

unset DISPLAY WAYLAND_DISPLAY
ZUVA_SCREENSHOT=$shot ZUVA_XVFB_DISPLAY=${ZUVA_TEST_DISPLAY:-96} "$SOURCE_DIR/scripts/run.sh" "$BUILD_DIR" "$CAMERA"

# The main window (1000 x 700) is centred on the 1280 x 800 screen; its video
# area is 935 x 620 at (0, 80) of the window.
saturation=$(convert "$shot" -crop 935x620+140+130 +repage -colorspace HSL -channel G -separate \
  -format '%[fx:mean]' info:)
echo "mean saturation of the video area: $saturation"
awk -v s="$saturation" 'BEGIN { exit !(s > 0.4) }' || {
  echo "the video area does not show the camera's picture" >&2
  exit 1
}
