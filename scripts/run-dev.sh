#!/usr/bin/env bash
# Starts the fake service on a free loopback port and the development build of the app against it
# (a test build takes the service origin from QUORVANE_TEST_SERVICE_ORIGIN), so it can run beside
# `make test` or another checkout. Without a display the app runs in a private desktop session
# (Xvfb, a window manager, a session bus with an unlocked keyring, as a desktop login has one), and
# listens on a test control socket in a fresh private folder under $XDG_RUNTIME_DIR. With a display but
# no sound server answering, a private one with a null sink is started for the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
shift || true
cd "$here"

source scripts/fake-service.sh
source scripts/sound-server.sh
private=""
cleanup() {
  stop_fake_service
  stop_sound_server
  if [ -n "$private" ]; then rm -rf "$private"; fi
}
trap cleanup EXIT
start_fake_service
origin=$FAKE_ORIGIN
echo "run-dev: fake service at $origin (demo account: demo@quorvane.test / correct horse battery)"
export QUORVANE_TEST_SERVICE_ORIGIN="$origin"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  base=${XDG_RUNTIME_DIR:-}
  if [ -z "$base" ] || [ ! -d "$base" ] || [ ! -w "$base" ]; then base=${TMPDIR:-/tmp}; fi
  private=$(mktemp -d "$base/quorvane-dev.XXXXXX")  # mode 0700
  socket="$private/control.sock"
  echo "run-dev: no display found; running the app in a private X server (Xvfb)."
  echo "run-dev: the test control socket is $socket (try: $build/quorvane-ctl $socket 'document.title')"
  QUORVANE_TEST_CONTROL="$socket" \
    QUORVANE_DEV_KEYRING="$here/$build/dev-keyring" QUORVANE_DEV_KEYRING_RUN="$private/keyring" \
    tests/e2e/session.sh scripts/with-dev-keyring.sh "$build/quorvane-desktop" "$@"
else
  if ! sound_server_answers; then
    echo "run-dev: no sound server answers; playing into a private null sink."
    start_sound_server || true
  fi
  "$build/quorvane-desktop" "$@"
fi
