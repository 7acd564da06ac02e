#!/bin/sh
# Checks the skin images against what the layouts expect of them:
#   - exactly the listed names have an SVG source, and each renders;
#   - each PNG has the pixel size its control or area is laid out with;
#   - text is set in the one font the program ships (WenQuanYi Micro Hei);
#   - loading.svg is what make_loading.py writes, and its frames turn by one
#     even step: frame k turned by 18 degrees matches frame k+1, and the last
#     frame turned once more matches frame 0, so the loop has no jump.
#
# Usage: check_images.sh [PNG_DIR]
#   PNG_DIR  already rendered PNGs (the build's skin/images/png); without it
#            the SVGs are rendered into a temporary folder.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Name and pixel size (width x height) of every image the layouts use.
expected="
Page_set_bk 1000x700
Head_bk 1000x80
Home_normal 61x61
Home_hot 61x61
Setting_normal 61x61
Setting_hot 61x61
Help_normal 61x61
Help_hot 61x61
Tellus_normal 61x61
Tellus_hot 61x61
btn_min_normal 30x30
btn_min_hot 30x30
btn_max_normal 21x16
btn_max_hot 21x16
restore_normal 30x30
restore_hot 30x30
btn_close_normal 30x30
btn_close_hot 30x30
Video_bk 65x80
opt_video_normal 44x29
opt_video_hot 44x29
opt_video_clicked 44x29
opt_picture_normal 42x34
opt_picture_hot 42x34
icon_gallery_normal 43x36
icon_gallery_hot 43x36
icon_SwitchCameras_nor 42x34
icon_SwitchCameras_pressed 42x34
decollator 753x1
wifi_ico 34x40
formal 35x35
down_arrow 16x8
skin_switch_ico 41x36
Chinese 41x36
chk_normal 184x49
chk_hot 184x49
chk_CN_skin_normal 184x49
chk_CN_skin_hot 184x49
chk_CN_skin_normal_EN 184x49
chk_EN_skin_normal 184x49
chk_EN_skin_hot 184x49
btn_savefile_normal 24x19
btn_savefile_hot 24x19
btn_savefile_pushed 24x19
btn_OK_normal 158x54
btn_OK_hot 158x54
help_text_bk 963x399
help_decollator 862x1
help_test_hear 12x12
tellus_1 18x18
tellus_2 18x18
tellus_3 18x18
WinSelectDev_bk 520x360
WinSelectDev_ico 62x62
WinSelectDev_list_bk 408x140
WinSelectDev_btn_bk 158x54
loading 35x700
"

if [ $# -ge 1 ]; then
    pngs=$1
else
    pngs=$work/png
    "$here/render_svgs.sh" "$pngs" || failures=$((failures + 1))
fi

# Sources: one per listed name, nothing else.
echo "$expected" | awk 'NF { print $1 }' | sort >"$work/want"
for svg in "$here"/*.svg; do basename "$svg" .svg; done | sort >"$work/have"
comm -23 "$work/want" "$work/have" | while read -r name; do echo "FAIL: no source $name.svg" >&2; done
comm -13 "$work/want" "$work/have" | while read -r name; do echo "FAIL: unlisted source $name.svg" >&2; done
cmp -s "$work/want" "$work/have" || failures=$((failures + 1))

# Sizes.
echo "$expected" | while read -r name size; do
    [ -n "$name" ] || continue
    png=$pngs/$name.png
    if [ ! -f "$png" ]; then
        echo "FAIL: $name.png missing" >&2
        continue
    fi
    actual=$(identify -format '%wx%h' "$png")
    [ "$actual" = "$size" ] || echo "FAIL: $name.png is $actual, expected $size" >&2
done 2>"$work/size_errors"
if [ -s "$work/size_errors" ]; then
    cat "$work/size_errors" >&2
    failures=$((failures + 1))
fi

# Fonts: only the shipped one.
if grep -ho 'font-family="[^"]*"' "$here"/*.svg | grep -qv 'font-family="WenQuanYi Micro Hei"'; then
    fail "a font other than WenQuanYi Micro Hei is used"
fi

# The spinner strip.
python3 "$here/make_loading.py" "$work/loading.svg"
cmp -s "$work/loading.svg" "$here/loading.svg" ||
    fail "loading.svg is stale: run make_loading.py"
strip=$pngs/loading.png
frames=20
step=18
frame() { # index output
    convert "$strip" -crop "35x35+0+$(($1 * 35))" +repage "$2"
}
i=0
while [ $i -lt $frames ]; do
    next=$(((i + 1) % frames))
    frame $i "$work/a.png"
    frame $next "$work/b.png"
    convert "$work/a.png" -background none -virtual-pixel transparent \
        -distort SRT $step "$work/turned.png"
    # A right step differs only by resampling (about 0.02); a wrong one by
    # several times that.
    err=$(compare -metric RMSE "$work/turned.png" "$work/b.png" null: 2>&1 |
        sed 's/.*(\(.*\)).*/\1/')
    if ! awk -v e="$err" 'BEGIN { exit !(e < 0.04) }'; then
        fail "loading frame $i turned by $step degrees is not frame $next (RMSE $err)"
    fi
    i=$((i + 1))
done
# Not a still picture: neighbouring frames differ.
frame 0 "$work/a.png"
frame 1 "$work/b.png"
err=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
[ "$err" -gt 0 ] 2>/dev/null || fail "loading frames 0 and 1 are identical"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "skin images: all checks passed"
