#!/usr/bin/env bash
# The screen sweep of `make test`: every row of scripts/screenshots.table visited in the development
# build's real window (WebKitGTK with the system's ICU), with the rows' own set-up steps and no
# pictures, in three settings side by side, each in sessions of its own:
#   TZ=UTC, LANG=C;  TZ=Pacific/Kiritimati (UTC+14), LANG=de_DE.UTF-8;  TZ=America/Adak (UTC-10), LANG=ja_JP.UTF-8.
# The fake service's demo account has plays from today, yesterday, last month and last year. A visit
# fails, named with its setting and what was seen, when its set-up cannot be done, the error boundary
# shows, or the page throws, leaves a rejection unhandled or logs a console error (less the messages
# of scripts/screen-errors.allow, each with its reason). See scripts/screen-rows.sh.
#   scripts/screen-sweep.sh [BUILD]
#   SWEEP_SESSIONS=N   sessions per setting (default: three for eight processors, in proportion, at
#                      least one, at most 3)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${1:-build}
[ -x "$build/quorvane-desktop" ] ||
  { echo "screen sweep: build the development build first (make build)" >&2; exit 1; }
source scripts/screen-sessions.sh

cores=$(nproc)
# A window's rows wait on its page most of the time: with two sessions a setting, the sweep used under
# three of eight processors (856 s in 325 s) and the run's processors were a third idle.
share=$(( (cores * 3 + 4) / 8 ))
sessions=${SWEEP_SESSIONS:-$(( share < 1 ? 1 : share > 3 ? 3 : share ))}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/logs"
screen_shares "$sessions" >"$scratch/shares"

settings=("UTC C" "Pacific/Kiritimati de_DE.UTF-8" "America/Adak ja_JP.UTF-8")
started=$(date +%s)
pids=()
for setting in "${settings[@]}"; do
  read -r zone lang <<<"$setting"
  label="${zone//\//-}.${lang%%.*}"
  (
    export TZ=$zone LANG=$lang LC_ALL=$lang SCREENS_LABEL="TZ=$zone LANG=$lang"
    run_screen_sessions "$scratch/logs" "$label" check "$scratch/shares"
  ) &
  pids+=($!)
done
rc=0
for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
screen_report "$scratch/logs"
echo "screen sweep: ${#settings[@]} settings, $sessions sessions each, $(( $(date +%s) - started )) s"
exit $rc
