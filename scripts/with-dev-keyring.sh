#!/bin/sh
# Inside a private desktop session: starts gnome-keyring's Secret Service unlocked, as a desktop login
# does, then runs the given command. The keyring lives in $QUORVANE_DEV_KEYRING (kept between runs,
# so a session survives a restart) with a fixed development password; the daemon's own sockets go
# to $QUORVANE_DEV_KEYRING_RUN.
set -eu
: "${QUORVANE_DEV_KEYRING:?}" "${QUORVANE_DEV_KEYRING_RUN:?}"
mkdir -p "$QUORVANE_DEV_KEYRING/home" "$QUORVANE_DEV_KEYRING/data" "$QUORVANE_DEV_KEYRING_RUN"
chmod 700 "$QUORVANE_DEV_KEYRING" "$QUORVANE_DEV_KEYRING_RUN"
if ! printf 'quorvane-dev' | HOME="$QUORVANE_DEV_KEYRING/home" XDG_DATA_HOME="$QUORVANE_DEV_KEYRING/data" \
  XDG_RUNTIME_DIR="$QUORVANE_DEV_KEYRING_RUN" gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
  echo "with-dev-keyring: gnome-keyring did not start; the session will be kept in the file vault" >&2
fi
exec "$@"
