#!/bin/sh
# Installs every Debian package the project needs to build, run, test and
# benchmark. This is the only place the list lives. Quick when all is there.
#
# Recommended packages are not installed (they brought in over a hundred
# packages nothing here uses), so the list names everything that is used,
# also what another package only recommends. One package a line, in
# alphabetical order; after "#", what it is for.
set -eu

PACKAGES=$(sed -e 's/#.*//' <<'LIST'
appstream                # appstreamcli: validates the metainfo
build-essential
ccache                   # compiles again only what changed, across build folders and clones
clang                    # the sanitizer build and the fuzz targets
cmake
debootstrap              # make package-test: a bare Debian 12 root
desktop-file-utils       # desktop-file-validate
dpkg-dev                 # dpkg-shlibdeps for make package
ffmpeg                   # ffprobe reads our videos; ffplay and ffmpeg for the benchmarks
file                     # CPack finds the binaries to strip with it
fonts-wqy-microhei       # the Chinese texts
gstreamer1.0-plugins-good  # avidemux, jpegdec: GStreamer reads our videos
gstreamer1.0-tools       # gst-launch-1.0
imagemagick              # import, convert, identify: screenshots and their pixels
iproute2                 # ip: network namespaces of the tests
libasound2-dev
libbenchmark-dev
libcap2-bin              # setcap, getcap
libclang-rt-14-dev       # the sanitizers' run-time libraries
libcurl4-openssl-dev
libgl-dev
libgmock-dev
libgtest-dev
libjpeg-turbo-progs      # djpeg: an independent JPEG decoder for the tests
libjpeg62-turbo-dev
libjsoncpp-dev
libmicrohttpd-dev        # the stand-in camera's HTTP server
librsvg2-bin             # rsvg-convert: the icons and the skin's images
libsodium-dev
libudev-dev
libx11-dev
libyuv-dev
libzip-dev
lintian                  # checks the Debian package
lldb                     # opens our crash dumps
mediainfo                # a third reader of our videos
mpv                      # a reference player for the latency benchmark
ninja-build
openbox                  # a window manager for the tests of the desktop
pkg-config
python3
qt6-base-dev
qt6-qpa-plugins          # Qt's xcb and offscreen platforms (only recommended by Qt)
valgrind                 # callgrind: instructions per frame in the window benchmark
x11-utils                # xprop: what the windows tell the window manager
xauth
xdg-utils                # xdg-open: how the program opens files and folders outside a desktop (the gallery test)
xdotool                  # clicks and keys into the real program
xvfb                     # Xvfb and xvfb-run
zip
LIST
)

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

SUDO=""
if [ "$(id -u)" != 0 ]; then
  SUDO="sudo"
fi
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
