#!/usr/bin/env bash
# make screenshots: drives a test build's real window through its control channel and writes one PNG
# per line of scripts/screenshots.table to BUILD/screenshots/: the dark theme (NAME.png) and, for the
# signed-in lines, the light theme (NAME-light.png). Each picture is the web view itself, taken once
# fonts and images have loaded and the page has settled. The rows are spread over several private
# desktop sessions side by side (each with its own fake service, keyring and window; see
# scripts/screen-rows.sh), and every visit is checked as the screen sweep checks it: the run fails,
# naming the screen and what was seen, when a row's set-up cannot be done or a screen shows or logs
# an error.
#   scripts/screenshots.sh [BUILD] [NAME...]   (names: only those lines; NAME-light: only its light picture)
#   SCREENSHOT_SESSIONS=N   sessions side by side (default: half the processors, at most 6)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${1:-build}
shift || true
only=("$@")
[ -x "$build/quorvane-desktop" ] ||
  { echo "screenshots: build the development build first (make build)" >&2; exit 1; }
source scripts/screen-sessions.sh

cores=$(nproc)
sessions=${SCREENSHOT_SESSIONS:-$(( cores / 2 < 1 ? 1 : cores / 2 > 6 ? 6 : cores / 2 ))}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/logs" "$build/screenshots"

# Each share's visits: its rows in the dark theme, then the signed-in ones in the light theme (with
# names given, only the pictures they name).
signed_in=$(awk -F'|' '!/^[ \t]*(#|$)/ { n = $1; s = $2; gsub(/[ \t]/, "", n); gsub(/[ \t]/, "", s); if (s == "in") print n }' scripts/screenshots.table)
while IFS= read -r share; do
  tokens=()
  for name in $share; do
    if [ ${#only[@]} -eq 0 ]; then
      tokens+=("$name")
      grep -qx "$name" <<<"$signed_in" && tokens+=("$name-light")
    else
      [[ " ${only[*]} " == *" $name "* ]] && tokens+=("$name")
      [[ " ${only[*]} " == *" $name-light "* ]] && tokens+=("$name-light")
    fi
  done
  echo "${tokens[*]}"
done < <(screen_shares "$sessions" "${only[@]}") >"$scratch/shares"

# Numbers and dates as an English-speaking user sees them (the C locale would print 12345, not 12,345).
export LANG=en_US.UTF-8
started=$(date +%s)
run_screen_sessions "$scratch/logs" shots pictures "$scratch/shares" && rc=0 || rc=1
screen_report "$scratch/logs"
echo "screenshots: $(find "$build/screenshots" -name '*.png' -newer "$scratch/shares" | wc -l) written to $here/$build/screenshots in $(( $(date +%s) - started )) s"
exit $rc
