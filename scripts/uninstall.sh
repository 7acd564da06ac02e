#!/bin/sh
# Removes what `make install` installed: every file named in LIST (one path a
# line, as cmake --install writes its manifest), then the folders of ours
# that this leaves empty, then LIST itself.
#
# Usage: scripts/uninstall.sh LIST   (`make uninstall`)
set -eu
list=${1:?the list of installed files}
if [ ! -f "$list" ]; then
  echo "nothing to uninstall: no $list (it is written by make install)" >&2
  exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "removed $file"
  fi
done <"$list"
# The folders named after the program; shared ones (bin, the icon theme's)
# stay.
while IFS= read -r file || [ -n "$file" ]; do
  folder=$(dirname -- "$file")
  case "$folder" in
    */zuva) rmdir -- "$folder" 2>/dev/null || true ;;
  esac
done <"$list"
rm -f -- "$list"
