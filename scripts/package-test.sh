#!/bin/bash
# Installs the Debian package that `make package` built into a throw-away
# Debian 12 root with `apt-get install ./zuva_*.deb`, as a user would on a
# clean machine, and starts the program there offscreen. The root is made
# with debootstrap from the package archive under the build folder and used
# through chroot in a private mount namespace: this machine's own packages
# and mounts are not touched. The bare base system is kept between runs
# (BUILD/package-root-base); each run installs into a fresh copy of it.
#
# Usage: scripts/package-test.sh [BUILD]   (as root; `make package-test`)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MIRROR=${ZUVA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
started=$(date +%s)
deb=$(ls "$BUILD"/zuva_*_amd64.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "no package in $BUILD: run make package" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "debootstrap and chroot need root" >&2; exit 1; }

base=$BUILD/package-root-base
root=$BUILD/package-root
if [ ! -f "$base/.complete" ]; then
  rm -rf "$base"
  echo "bootstrapping Debian 12 into $base"
  debootstrap --variant=minbase bookworm "$base" "$MIRROR" >"$BUILD/package-debootstrap.log" 2>&1 || {
    tail -20 "$BUILD/package-debootstrap.log"; exit 1; }
  touch "$base/.complete"
fi
rm -rf "$root"
cp -a "$base" "$root"
trap 'rm -rf "$root"' EXIT
cp "$deb" "$root/tmp/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
name=$(basename "$deb")

unshare --mount --propagation private --fork bash -euo pipefail -s "$root" "$name" <<'INSIDE'
root=$1
name=$2
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/dev/shm"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get update -q
in_root sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$name"
echo "--- installed: $(in_root dpkg-query -W -f='${Package} ${Version} ${Status}' zuva)"
if in_root ldd /usr/bin/zuva | grep 'not found'; then
  echo "FAIL: libraries missing" >&2; exit 1
fi
# Started as a user starts it: settings in the default ~/.config/zuva. The
# package looks for the camera at its own address (192.168.1.1): it runs in a
# network namespace of its own, so that nothing it sends leaves this machine.
unshare --net chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin sh -c 'mkdir -p -m 700 /tmp/home /tmp/home/run \
  && HOME=/tmp/home QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/home/run \
  zuva >/tmp/zuva.log 2>&1 & echo $! >/tmp/zuva.pid'
for _ in $(seq 150); do
  [ -f "$root/tmp/home/.config/zuva/config.cfg" ] && break
  sleep 0.1
done
sleep 2
pid=$(cat "$root/tmp/zuva.pid")
alive=no
kill -0 "$pid" 2>/dev/null && alive=yes
kill "$pid" 2>/dev/null || true
cat "$root/tmp/zuva.log"
[ -f "$root/tmp/home/.config/zuva/config.cfg" ] || { echo "FAIL: no ~/.config/zuva/config.cfg" >&2; exit 1; }
in_root zuva --help | grep -q 'built-in 192.168.1.1' || { echo "FAIL: the package does not look for 192.168.1.1" >&2; exit 1; }
[ "$alive" = yes ] || { echo "FAIL: the program did not keep running" >&2; exit 1; }
echo "--- the installed program started and wrote ~/.config/zuva/config.cfg"
INSIDE
echo "package test passed in $(( $(date +%s) - started )) s"
