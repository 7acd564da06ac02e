#!/bin/bash
# Builds the Debian package as `make package` does (into a folder of its own)
# and has lintian check it: no error may remain. Also what lintian does not
# insist on: the maintainer's address, the description's width, and the
# manual page, copyright and changelog in the package.
set -euo pipefail
BUILD_DIR=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"; fail "cpack"; }
deb=$(ls "$tmp"/zuva_*.deb)

dpkg-deb --field "$deb" Maintainer Version
maintainer=$(dpkg-deb --field "$deb" Maintainer)
grep -q '@localhost' <<<"$maintainer" && fail "the maintainer's address is on localhost"
long=$(dpkg-deb --field "$deb" Description | awk 'length > 80')
[ -z "$long" ] || fail "description lines over 80 columns: $long"
contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/zuva usr/share/man/man1/zuva.1.gz usr/share/doc/zuva/copyright \
  usr/share/doc/zuva/changelog.Debian.gz usr/share/metainfo/org.zuva.Zuva.metainfo.xml; do
  grep -q " \./$file\$" <<<"$contents" || fail "$file is not in the package"
done

# lintian ends with 1 for errors (and with more when it could not check).
status=0
lintian --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 || status=$?
cat "$tmp/lintian.log"
if grep -q '^E:' "$tmp/lintian.log" || [ "$status" != 0 ]; then
  fail "lintian reports errors (status $status)"
fi
echo "lintian: no errors in $(basename "$deb")"
