#!/bin/bash
# Installs the build into a temporary prefix as `make install` does, checks
# the files and validates the desktop entry and the metainfo with their
# reference tools, then starts the installed program offscreen: being an
# installed copy, it keeps its settings in $XDG_CONFIG_HOME and its crash
# dumps in $XDG_STATE_HOME, never beside itself.
set -euo pipefail
BUILD_DIR=$1
ID=$2
tmp=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }

# Its own copy of what it installed (cmake writes the manifest in the build).
cp "$BUILD_DIR/install_manifest.txt" "$tmp/installed.txt"
files=(bin/zuva "share/applications/$ID.desktop" "share/metainfo/$ID.metainfo.xml"
       "share/icons/hicolor/scalable/apps/$ID.svg" share/man/man1/zuva.1.gz share/doc/zuva/copyright
       share/doc/zuva/changelog.Debian.gz)
for size in 16 22 24 32 48 64 128 256 512; do
  files+=("share/icons/hicolor/${size}x${size}/apps/$ID.png")
done
for f in "${files[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 48 256; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/$ID.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
[ -x "$prefix/bin/zuva" ] || fail "bin/zuva is not executable"

desktop-file-validate "$prefix/share/applications/$ID.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"
# The release the metainfo names is the changelog's newest.
version=$(zcat "$prefix/share/doc/zuva/changelog.Debian.gz" | sed -n '1s/^zuva (\([0-9.]*\)-.*/\1/p')
grep -q "<release version=\"$version\" date=\"20[0-9][0-9]-[01][0-9]-[0-3][0-9]\"/>" \
  "$prefix/share/metainfo/$ID.metainfo.xml" || fail "the metainfo does not name release $version with its date"
man --warnings -l "$prefix/share/man/man1/zuva.1.gz" 2>"$tmp/man.log" >/dev/null || fail "man zuva"
[ ! -s "$tmp/man.log" ] || { cat "$tmp/man.log"; fail "the manual page has faults"; }

home=$tmp/home
mkdir -p "$home/run"
chmod 700 "$home/run"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_DATA_HOME=$home/data \
  XDG_RUNTIME_DIR=$home/run QT_QPA_PLATFORM=offscreen "$prefix/bin/zuva" >"$tmp/zuva.log" 2>&1 &
pid=$!
for _ in $(seq 200); do
  [ -f "$home/config/zuva/config.cfg" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/zuva.log"; fail "the installed program ended at start"; }
  sleep 0.1
done
[ -f "$home/config/zuva/config.cfg" ] || { cat "$tmp/zuva.log"; fail "no config.cfg in \$XDG_CONFIG_HOME/zuva"; }
grep -q '"language" : 1' "$home/config/zuva/config.cfg" || fail "config.cfg does not hold the defaults"
[ ! -e "$prefix/bin/config.cfg" ] || fail "config.cfg was written beside the installed program"

kill -SEGV "$pid"
wait "$pid" && status=0 || status=$?
pid=""
[ "$status" = $((128 + 11)) ] || fail "the program ended with status $status, not by SIGSEGV"
ls "$home/state/zuva/"ZUVA_Dump_v1.0-*.dmp >/dev/null 2>&1 || { cat "$tmp/zuva.log"; fail "no crash dump in \$XDG_STATE_HOME/zuva"; }
ls "$prefix/bin/"*.dmp >/dev/null 2>&1 && fail "a crash dump was written beside the installed program"

# Uninstalled from its list: nothing of it is left.
"$(dirname "$0")/../../scripts/uninstall.sh" "$tmp/installed.txt" >/dev/null
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "left after uninstalling: $left"
[ ! -e "$prefix/share/doc/zuva" ] || fail "share/doc/zuva is left after uninstalling"
echo "installed, validated, started: settings and crash dump in the user's folders; uninstalled"
