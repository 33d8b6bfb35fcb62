#!/usr/bin/env bash
# Runs a command inside a private desktop session of its own: a session bus (dbus-run-session, with the
# bus configuration in dbus/ beside this script: none of the machine's D-Bus services can be started),
# an X server (Xvfb on a free display), a window manager (openbox) and a sound server (PulseAudio with
# a null sink whose monitor captures what plays; PULSE_SERVER points at it). Used by the end-to-end
# tests and by `make run` on a machine without a display. The sound server is always a private one, as
# the bus and the display are: a test never plays through, nor captures from, the user's own.
#   tests/e2e/session.sh COMMAND [ARGS...]
set -uo pipefail
# Listing a test executable's cases needs no session: run it as it is.
for arg in "$@"; do
  [ "$arg" = --gtest_list_tests ] && exec "$@"
done
if [ -z "${QUORVANE_PRIVATE_BUS:-}" ]; then
  export QUORVANE_PRIVATE_BUS=1
  exec dbus-run-session --config-file="$(cd "$(dirname "$0")" && pwd)/dbus/session.conf" -- "$0" "$@"
fi

# What the bus starts on demand (the Secret Service when no test started its own, gcr's prompter) gets a
# home and runtime directory of this session's own: otherwise a keyring started this way keeps its
# files in the user's home, shared by every session running beside it.
services_home=$(mktemp -d)
mkdir -m 700 "$services_home/run"
dbus-update-activation-environment HOME="$services_home" XDG_DATA_HOME="$services_home/data" \
  XDG_CONFIG_HOME="$services_home/config" XDG_CACHE_HOME="$services_home/cache" \
  XDG_RUNTIME_DIR="$services_home/run" >/dev/null 2>&1 ||
  echo "session.sh: the bus's services keep the user's home" >&2

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/sound-server.sh"
unset PULSE_SERVER
start_sound_server || echo "session.sh: running without a sound server" >&2

dispfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$dispfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
  [ -s "$dispfile" ] && break
  sleep 0.05
done
if [ ! -s "$dispfile" ]; then
  echo "session.sh: Xvfb did not start" >&2
  kill "$xvfb" 2>/dev/null
  stop_sound_server
  rm -rf "$services_home"
  exit 1
fi
export DISPLAY=":$(head -n1 "$dispfile")"
rm -f "$dispfile"
export GDK_BACKEND=x11
# No accessibility bus in the private session; keep GTK from looking for one.
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# Give the window manager a moment to take the screen: it names its check window on the root once it has
# (xprop succeeds without the property too, saying it is not there).
wm_up=
for _ in $(seq 1 200); do
  if [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]]; then
    wm_up=1
    break
  fi
  sleep 0.05
done
[ -n "$wm_up" ] || echo "session.sh: the window manager did not take the screen" >&2

"$@"
rc=$?
kill "$wm" "$xvfb" 2>/dev/null
stop_sound_server
wait 2>/dev/null
rm -rf "$services_home"
exit $rc
