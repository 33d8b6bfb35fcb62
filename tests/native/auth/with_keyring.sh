#!/bin/sh
# Runs a program on a private session bus (the test sessions' bus configuration: none of the machine's
# D-Bus services can be started) with an unlocked gnome-keyring Secret Service and private per-user
# directories, then removes them.
set -eu
if [ -z "${QUORVANE_KEYRING_INNER:-}" ]; then
  QUORVANE_KEYRING_INNER=1 exec dbus-run-session \
    --config-file="$(cd "$(dirname "$0")/../../e2e/dbus" && pwd)/session.conf" -- "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'keyring-test-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
QUORVANE_KEYRING_TEST=1 "$@"
