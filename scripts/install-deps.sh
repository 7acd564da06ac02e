#!/bin/sh
# Installs every Debian package the project needs to build, run, test and
# benchmark. This is the only place the list lives. Quick when all is there.
set -eu

PACKAGES="
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev libjsoncpp-dev libjpeg62-turbo-dev libzip-dev libsodium-dev
  libudev-dev libasound2-dev libmicrohttpd-dev libyuv-dev
  fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool ffmpeg mpv gstreamer1.0-tools gstreamer1.0-plugins-good mediainfo
  libjpeg-turbo-progs imagemagick lldb libx11-dev
  libcap2-bin iproute2 python3 zip librsvg2-bin
  desktop-file-utils appstream dpkg-dev debootstrap
"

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
$SUDO apt-get install -y -q $missing
