#!/usr/bin/env bash
# Starts the fake service on loopback and the development build of the app against it.
# Without a display the app runs in a private X server (Xvfb) with a window manager.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
shift || true
cd "$here"

(cd tests && exec node --import tsx fake-service/src/main.ts --port 47831) &
fake=$!
trap 'kill $fake 2>/dev/null || true' EXIT
sleep 1

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-dev: no display found; running the app in a private X server (Xvfb)."
  echo "run-dev: the test control socket is at /tmp/quorvane-dev.sock (try: $build/quorvane-ctl /tmp/quorvane-dev.sock 'document.title')"
  QUORVANE_TEST_CONTROL=/tmp/quorvane-dev.sock tests/e2e/session.sh "$build/quorvane-desktop" "$@"
else
  "$build/quorvane-desktop" "$@"
fi
