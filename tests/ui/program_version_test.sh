#!/bin/bash
# Which program this is, asked without a display: --version prints the
# project's version and ends at once with status 0, as --help does, and
# --help names it; neither looks for a display or a camera.
set -euo pipefail
BUILD_DIR=$2
VERSION=$3
zuva=$BUILD_DIR/bin/zuva

status=0
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= timeout 10 "$zuva" --version 2>&1) || status=$?
echo "zuva --version: \"$out\", status $status"
[ "$status" -eq 0 ] || { echo "FAIL: --version ended with $status"; exit 1; }
[ "$out" = "zuva $VERSION" ] || { echo "FAIL: --version did not print \"zuva $VERSION\""; exit 1; }

help=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$zuva" --help)
grep -q -- '--version' <<<"$help" || { echo "FAIL: --help does not name --version"; exit 1; }
echo "the version told without a display, and named by --help"
