#!/usr/bin/env bash
# make install-desktop's script, into a home of its own: afterwards the desktop's own tools find the
# program as the default handler of quorvane:// links, starting the build's executable, and the icons
# that the entry and the inbox notifications name are where the icon theme looks.
#   install_desktop_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1 build=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_DATA_DIRS=/usr/share
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
failed=0
check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]"
    failed=1
  fi
}

bash "$src/scripts/install-desktop.sh" "$build" || { echo "FAIL: the script failed"; exit 1; }
entry=in.quorvane.desktop.desktop
check "the default handler of quorvane links" "$entry" "$(xdg-mime query default x-scheme-handler/quorvane)"
check "the entry's command" "Exec=$build/quorvane-desktop %u" "$(grep '^Exec=' "$XDG_DATA_HOME/applications/$entry")"
check "the entry's links" "MimeType=x-scheme-handler/quorvane;" "$(grep '^MimeType=' "$XDG_DATA_HOME/applications/$entry")"
grep -q 'x-scheme-handler/quorvane=in.quorvane.desktop.desktop' "$XDG_DATA_HOME/applications/mimeinfo.cache" ||
  { echo "FAIL: the entry cache does not name the entry"; failed=1; }
for name in in.quorvane.desktop quorvane-desktop; do
  for size in 32x32 128x128 256x256 512x512; do
    [ -s "$XDG_DATA_HOME/icons/hicolor/$size/apps/$name.png" ] || { echo "FAIL: no $size icon $name"; failed=1; }
  done
done
# Run again, it changes nothing and still succeeds.
bash "$src/scripts/install-desktop.sh" "$build" >/dev/null || { echo "FAIL: a second run failed"; failed=1; }
check "the default handler after a second run" "$entry" "$(xdg-mime query default x-scheme-handler/quorvane)"
exit $failed
