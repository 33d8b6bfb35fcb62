#!/usr/bin/env bash
# One desktop session's share of scripts/screenshots.table (run inside tests/e2e/session.sh; the
# drivers are scripts/screenshots.sh and scripts/screen-sweep.sh): starts the fake service on a free
# port, an unlocked keyring and a test build's real window; scripts/screen-rows.mjs visits each named
# row as the table says (signed in or out, a fresh load of its route, its theme, its action), in table
# order.
#   scripts/screen-rows.sh BUILD MODE ROW...
# A ROW is a row's name (its visit in the dark theme) or NAME-light (in the light theme, signed-in rows
# only: signed out, the window always shows the defaults); the dark visits come first. MODE "pictures"
# writes BUILD/screenshots/ROW.png; "check" writes none.
# Either way each visit is checked, and a row fails, named with what was seen, when its set-up step
# cannot be done, the error boundary shows, or the page threw, left a promise rejection unhandled or
# logged a console error (less the messages of scripts/screen-errors.allow). The language and time zone
# are the caller's (LANG, TZ). Prints "screens: NAME: ok" or "screens: NAME: FAILED: ..." per visit;
# exits 1 when any failed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=$1 mode=$2
shift 2
rows=("$@")
app="$here/$build/quorvane-desktop"
out="$here/$build/screenshots"
[ -x "$app" ] || { echo "screens: build the development build first (make build)" >&2; exit 1; }
[ "$mode" = pictures ] && mkdir -p "$out"

source scripts/fake-service.sh
scratch=$(mktemp -d)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  stop_fake_service
  rm -rf "$scratch"
}
trap cleanup EXIT
# A step that fails outside the checks (the control channel gone, say) ends the session: say where, and
# whether the app is still there, so that the rows it never reached are not a mystery.
trap 'echo "screens: the session stopped at line $LINENO ($BASH_COMMAND)" >&2
  if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then echo "screens: the app ended" >&2; tail -n 30 "$scratch/app.log" >&2; fi' ERR
start_fake_service

# A home of its own, so nothing of the user's is read or changed, and a keyring unlocked as a desktop
# login leaves it (a locked one would ask for its password at every sign-in).
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_STATE_HOME="$scratch/home/.local/state"
mkdir -p "$HOME"
socket="$scratch/control.sock"
QUORVANE_DEV_KEYRING="$scratch/keyring" QUORVANE_DEV_KEYRING_RUN="$scratch/keyring-run" \
  QUORVANE_TEST_SERVICE_ORIGIN="$FAKE_ORIGIN" QUORVANE_TEST_CONTROL="$socket" QUORVANE_TEST_PAGE_ERRORS=1 \
  scripts/with-dev-keyring.sh "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!

# The visits, over one connection to the window's control channel (scripts/screen-rows.mjs).
node scripts/screen-rows.mjs "$socket" "$app_pid" "$scratch/app.log" "$mode" "$out" "${rows[@]}" && rc=0 || rc=$?
exit $rc
