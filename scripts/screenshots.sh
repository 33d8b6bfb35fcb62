#!/usr/bin/env bash
# make screenshots: in a private desktop session with the fake service on a free port, drives a test
# build's real window through its control channel and writes one PNG per line of
# scripts/screenshots.table to BUILD/screenshots/. Each picture is the web view itself, taken once
# fonts and images have loaded and the page has settled. Two passes: the dark theme (NAME.png), then the
# light theme (NAME-light.png) for the signed-in lines (signed out, the window always shows the defaults).
#   scripts/screenshots.sh [BUILD] [NAME...]   (names: only those lines; NAME-light: only its light picture)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
if [ -z "${QUORVANE_SCREENSHOTS_INSIDE:-}" ]; then
  QUORVANE_SCREENSHOTS_INSIDE=1 exec tests/e2e/session.sh "$0" "$@"
fi
build=${1:-build}
shift || true
only=("$@")
app="$here/$build/quorvane-desktop"
ctl="$here/$build/quorvane-ctl"
out="$here/$build/screenshots"
[ -x "$app" ] && [ -x "$ctl" ] || { echo "screenshots: build the development build first (make build)" >&2; exit 1; }
mkdir -p "$out"

source scripts/fake-service.sh
scratch=$(mktemp -d)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  stop_fake_service
  rm -rf "$scratch"
}
trap cleanup EXIT
start_fake_service

# A home of its own, so nothing of the user's is read or changed.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache" XDG_STATE_HOME="$scratch/home/.local/state"
mkdir -p "$HOME"
socket="$scratch/control.sock"
# Numbers and dates as an English-speaking user sees them (the C locale would print 12345, not 12,345).
LANG=en_US.UTF-8 QUORVANE_TEST_SERVICE_ORIGIN="$FAKE_ORIGIN" QUORVANE_TEST_CONTROL="$socket" "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!

ctl() { "$ctl" "$socket" "$1"; }
# Polls a JavaScript condition until it is true (at most about 30 s).
wait_for() {
  for _ in $(seq 1 150); do
    if [ -S "$socket" ] && ctl "!!($1)" 2>/dev/null | grep -q '"value":true'; then return 0; fi
    kill -0 "$app_pid" 2>/dev/null || { echo "screenshots: the app ended" >&2; cat "$scratch/app.log" >&2; exit 1; }
    sleep 0.2
  done
  return 1
}

# Page helpers for the table's actions; installed after every load.
helpers='(window.shot = {
  settle: async () => {
    /* a screen still loading shows a busy placeholder: wait for it to go, a few seconds at most */
    for (let i = 0; i < 40 && document.querySelector("[aria-busy=true]"); i++) await new Promise((r) => setTimeout(r, 200));
    await document.fonts.ready;
    const loaded = (i) => /* a lazy picture out of view never loads: a few seconds at most */ i.complete ? null : new Promise((r) => { i.addEventListener("load", r); i.addEventListener("error", r); setTimeout(r, 5000); });
    await Promise.all([...document.images].map(loaded));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    /* entrance animations (style changes frame by frame, or animations with an end) and late content:
       wait for the page to keep still for 400 ms, a few seconds at most */
    let changed = Date.now();
    const watch = new MutationObserver(() => { changed = Date.now(); });
    watch.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    const moving = () => document.getAnimations().some((a) => a.playState === "running" && a.effect && a.effect.getComputedTiming().iterations !== Infinity);
    for (const start = Date.now(); Date.now() - start < 5000; ) {
      await new Promise((r) => setTimeout(r, 100));
      if (moving()) changed = Date.now();
      else if (Date.now() - changed >= 400) break;
    }
    watch.disconnect();
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return true;
  },
  click: async (selector) => { const e = document.querySelector(selector); if (e) e.click(); return !!e; },
  fill: async (selector, value) => {
    const e = document.querySelector(selector);
    if (!e) return false;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(e, value);
    e.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  },
  key: async (key, modifiers = {}) => {
    (document.activeElement || document.body).dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers }));
    return true;
  },
}, true)'
helpers=$(tr '\n' ' ' <<<"$helpers")

wait_for "location.protocol === 'shell:' && document.readyState === 'complete'" ||
  { echo "screenshots: the window did not load" >&2; exit 1; }

session=""
count=0
for theme in dark light; do
suffix=""
[ "$theme" = light ] && suffix="-light"
while IFS='|' read -r name state route action; do
  trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }
  name=$(trim "$name")
  if [ -z "$name" ] || [ "${name:0:1}" = "#" ]; then continue; fi
  state=$(trim "$state"); route=$(trim "$route"); action=$(trim "$action")
  if [ "$theme" = light ] && [ "$state" != in ]; then continue; fi
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]] && [[ ! " ${only[*]} " == *" $name$suffix "* ]]; then
    continue
  fi
  if [ "$state" != "$session" ]; then
    if [ "$state" = in ]; then
      ctl "window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'}).then(() => true)" >/dev/null
    else
      ctl "window.__SHELL_INTERNALS__.invoke('auth_logout').then(() => true)" >/dev/null
    fi
    session=$state
  fi
  # The window's state outlives the fresh load below: a row that left the window as the mini player,
  # or in fullscreen (the full-screen player), gives the normal window back first. Else the next row
  # would start full-screen, and a mini player entered from there would faithfully come back to it.
  ctl "(async () => { if (window.innerWidth < 900 && window.__QUORVANE_TEST__) await window.__QUORVANE_TEST__.toggleMiniPlayer(); return true; })()" >/dev/null || true
  if ctl "window.__SHELL_INTERNALS__.invoke('plugin:window|is_fullscreen', {label: 'main'})" | grep -q '"value":true'; then
    ctl "window.__SHELL_INTERNALS__.invoke('window_set_fullscreen', {enter: false}).then(() => true)" >/dev/null
    wait_for "window.innerHeight < screen.height" || echo "screenshots: $name: the window stayed in fullscreen" >&2
  fi
  # A fresh load of the route, so every picture starts from the same state.
  ctl "(setTimeout(() => location.assign('$route'), 0), true)" >/dev/null
  wait_for "location.pathname + location.search === '$route' && document.readyState === 'complete'" ||
    echo "screenshots: $name: the page did not reach $route" >&2
  ctl "$helpers" >/dev/null
  # The theme as the appearance setting gives it (signed in only: signed out shows the defaults).
  if [ "$state" = in ]; then
    # The test hooks load after the first paint: wait for them, then for the theme to apply.
    wait_for "window.__QUORVANE_TEST__ !== undefined" &&
      ctl "__QUORVANE_TEST__.setTheme('$theme')" | grep -q '"value":true' ||
      echo "screenshots: $name: the $theme theme did not apply" >&2
  fi
  ctl "shot.settle()" >/dev/null
  if [ -n "$action" ]; then
    ctl "Promise.resolve($action).then(() => shot.settle())" >/dev/null || echo "screenshots: $name: the action failed" >&2
  fi
  if ctl ":snapshot $out/$name$suffix.png" >/dev/null; then
    echo "screenshots: $out/$name$suffix.png"
    count=$((count + 1))
  else
    echo "screenshots: $name$suffix: no picture" >&2
  fi
done < scripts/screenshots.table
done
echo "screenshots: $count written to $out"
