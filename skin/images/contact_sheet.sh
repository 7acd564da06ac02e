#!/bin/sh
# Renders every skin image onto the background colour of the place where the
# program shows it and lays them out, labelled with name and size, in one PNG
# for review. Icons and controls are shown at 2x with hard pixel edges, so
# blurry (off-grid) strokes stand out; the large backgrounds and separators at
# 1x. The spinner strip is cut into its frames, shown side by side.
#
# Usage: contact_sheet.sh [OUTPUT.png] [PNG_DIR]
#   OUTPUT.png  default: ${TMPDIR:-/tmp}/zuva_skin_contact_sheet.png
#   PNG_DIR     already rendered PNGs (the build's skin/images/png); without it
#               the SVGs beside this script are rendered with rsvg-convert.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-${TMPDIR:-/tmp}/zuva_skin_contact_sheet.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ $# -ge 2 ]; then
    pngs=$2
else
    pngs=$work/png
    "$here/render_svgs.sh" "$pngs"
fi

# The colour behind each image in the running program.
background() {
    case $1 in
        Home_* | Setting_* | Help_* | Tellus_* | btn_min_* | btn_max_* | btn_close_* | restore_*) echo '#1f252f' ;;
        opt_* | icon_*) echo '#13161b' ;;
        down_arrow) echo '#ffffff' ;;
        loading) echo '#192342' ;;
        *) echo '#202020' ;;
    esac
}

# One row per group (montage cuts the label off a shorter last row).
options="Home_normal Home_hot Setting_normal Setting_hot Help_normal Help_hot Tellus_normal Tellus_hot"
window="btn_min_normal btn_min_hot btn_max_normal btn_max_hot restore_normal restore_hot btn_close_normal
btn_close_hot"
column="Video_bk opt_video_normal opt_video_hot opt_video_clicked opt_picture_normal opt_picture_hot
icon_gallery_normal icon_gallery_hot icon_SwitchCameras_nor icon_SwitchCameras_pressed"
icons="wifi_ico formal skin_switch_ico Chinese down_arrow help_test_hear btn_savefile_normal btn_savefile_hot
btn_savefile_pushed tellus_1 tellus_2 tellus_3 WinSelectDev_ico"
checks="chk_normal chk_hot chk_CN_skin_normal chk_CN_skin_hot chk_CN_skin_normal_EN chk_EN_skin_normal
chk_EN_skin_hot"
buttons="btn_OK_normal btn_OK_hot WinSelectDev_btn_bk"
large="Head_bk Page_set_bk help_text_bk WinSelectDev_bk WinSelectDev_list_bk decollator help_decollator"

shown=""
# section FILE SCALE COLUMNS NAMES...
section() {
    file=$1 scale=$2 cols=$3
    shift 3
    args=""
    for name in "$@"; do
        src=$pngs/$name.png
        [ -f "$src" ] || { echo "missing $src" >&2; exit 1; }
        size=$(identify -format '%wx%h' "$src")
        convert "$src" -background "$(background "$name")" -flatten \
            -filter point -resize "$scale" "$work/s_$name.png"
        # Room for the label under small images.
        w=$(identify -format '%w' "$work/s_$name.png")
        h=$(identify -format '%h' "$work/s_$name.png")
        if [ "$w" -lt 150 ]; then
            convert "$work/s_$name.png" -background '#101114' -gravity center \
                -extent "150x$h" "$work/s_$name.png"
        fi
        args="$args -label $name\\n$size $work/s_$name.png"
        shown="$shown $name"
    done
    # shellcheck disable=SC2086
    montage -background '#101114' -fill '#c8c8c8' -font DejaVu-Sans -pointsize 12 \
        -geometry +14+10 -tile "${cols}x" $args "$work/$file"
    rows="$rows $work/$file"
}

rows=""
# shellcheck disable=SC2086
{
    section options.png 200% 8 $options
    section window.png 200% 8 $window
    section column.png 200% 10 $column
    section icons.png 200% 13 $icons
    section checks.png 200% 4 $checks
    section buttons.png 200% 3 $buttons
}

# The spinner: its 20 frames in a row, on the splash colour.
convert "$pngs/loading.png" -background "$(background loading)" -flatten \
    -crop 35x35 +repage -filter point -resize 200% "$work/frame_%02d.png"
frames=""
for i in $(seq 0 19); do
    frames="$frames -label loading\\n$i $work/frame_$(printf %02d "$i").png"
done
# shellcheck disable=SC2086
montage -background '#101114' -fill '#c8c8c8' -font DejaVu-Sans -pointsize 12 \
    -geometry +4+10 -tile 20x $frames "$work/spinner.png"
rows="$rows $work/spinner.png"
shown="$shown loading"
# shellcheck disable=SC2086
section large.png 100% 3 $large

# Every PNG must appear on the sheet.
for src in "$pngs"/*.png; do
    name=$(basename "$src" .png)
    case " $shown " in
        *" $name "*) ;;
        *) echo "not on the contact sheet: $name" >&2; exit 1 ;;
    esac
done

# shellcheck disable=SC2086
convert -background '#101114' $rows -gravity west -append +repage "$out"
echo "$out"
