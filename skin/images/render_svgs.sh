#!/bin/sh
# Renders every SVG beside this script into OUT_DIR/<name>.png, as the build
# does, for the review scripts that run without a build. Exits non-zero if
# any SVG does not render (the others are still rendered).
#
# Usage: render_svgs.sh OUT_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out"
status=0
for svg in "$here"/*.svg; do
    name=$(basename "$svg" .svg)
    if ! rsvg-convert --format=png --output="$out/$name.png" "$svg"; then
        echo "FAIL: $name.svg does not render" >&2
        status=1
    fi
done
exit $status
