#!/usr/bin/env bash
# Registers a build's executable with the user's desktop, without root (make install-desktop):
# the desktop entry (the handler of "quorvane" links, starting this build's quorvane-desktop) and the
# icons, in the user's data folder ($XDG_DATA_HOME, else ~/.local/share); then the folder's entry
# cache is refreshed and the entry made the default handler of "quorvane" links (mimeapps.list).
#   scripts/install-desktop.sh [BUILD]    (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$here/$build
entry=in.quorvane.desktop.desktop
built=$build/config/built/$entry
if [ ! -f "$built" ] || [ ! -x "$build/quorvane-desktop" ]; then
  echo "install-desktop: $build holds no built program; build it first (make build)" >&2
  exit 1
fi
data=${XDG_DATA_HOME:-}
[[ $data = /* ]] || data=$HOME/.local/share

# The icons as an install puts them, staged and copied under the user's data folder.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --component desktop-files --prefix "$stage" >/dev/null
mkdir -p "$data/applications" "$data/icons"
cp -R "$stage/share/icons/." "$data/icons/"
# The entry that starts this build's executable (the installed one would name the install's).
install -m 644 "$built" "$data/applications/$entry"

if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications"; fi
xdg-mime default "$entry" x-scheme-handler/quorvane
echo "registered $data/applications/$entry (quorvane:// links start $build/quorvane-desktop) and the icons in $data/icons/hicolor"
