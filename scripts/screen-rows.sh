#!/usr/bin/env bash
# One desktop session's share of scripts/screenshots.table (run inside tests/e2e/session.sh; the
# drivers are scripts/screenshots.sh and scripts/screen-sweep.sh): starts the fake service on a free
# port, an unlocked keyring and a test build's real window, and visits each named row as the table
# says (signed in or out, a fresh load of its route, its theme, its action), in table order.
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
ctl="$here/$build/quorvane-ctl"
out="$here/$build/screenshots"
[ -x "$app" ] && [ -x "$ctl" ] || { echo "screens: build the development build first (make build)" >&2; exit 1; }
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

ctl() { "$ctl" "$socket" "$1"; }
# The value of a JavaScript expression that gives a text, decoded from the channel's JSON answer.
# A refused answer (the expression threw, or no answer came) is a text too ("error: ..."), for the row to
# report: it must not end the session.
ctl_text() {
  { ctl "$1" || true; } | node -e '
    const text = require("fs").readFileSync(0, "utf8");
    let a;
    try { a = JSON.parse(text); } catch { a = { ok: false, error: text.trim() || "no answer from the window" }; }
    process.stdout.write(a.ok ? String(a.value) : `error: ${a.error}`);'
}
# Polls a JavaScript condition until it is true (at most about 30 s).
wait_for() {
  for _ in $(seq 1 150); do
    if [ -S "$socket" ] && ctl "!!($1)" 2>/dev/null | grep -q '"value":true'; then return 0; fi
    kill -0 "$app_pid" 2>/dev/null || { echo "screens: the app ended" >&2; cat "$scratch/app.log" >&2; exit 1; }
    sleep 0.2
  done
  return 1
}

# Page helpers for the table's actions; installed after every load. A helper that finds nothing to act
# on throws, so that the row fails naming what it looked for.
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
  /* the first element that pick() gives: on a busy machine what a row acts on may come after the
     route has settled, so it is waited for, 15 s at most, and then the row fails naming it */
  waitFor: async (pick, what) => {
    for (const start = Date.now(); ; await new Promise((r) => setTimeout(r, 100))) {
      const e = pick();
      if (e) return e;
      if (Date.now() - start > 15000) throw new Error(`${what} after 15 s`);
    }
  },
  find: (selector) => shot.waitFor(() => document.querySelector(selector), `nothing matches ${selector}`),
  click: async (selector) => { (await shot.find(selector)).click(); return true; },
  /* the element with this exact text among those the selector matches */
  clickText: async (selector, text) => {
    const e = await shot.waitFor(() => [...document.querySelectorAll(selector)].find((x) => x.textContent.trim() === text), `no ${selector} reads "${text}"`);
    e.click();
    return true;
  },
  fill: async (selector, value) => {
    const e = await shot.find(selector);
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

# What the screen shows or said that is a fault, a line each: the error boundary's message, and the
# page's errors since the last look (the list empties as it is read).
faults='(() => {
  const said = (window.__QUORVANE_PAGE_ERRORS__ || []).splice(0);
  const shown = [...document.querySelectorAll("[role=alert]")].map((e) => e.textContent.trim()).filter((t) => t.startsWith("Something went wrong"));
  return [...shown.map((t) => `the screen shows "${t}"`), ...said].join("\n");
})()'
faults=$(tr '\n' ' ' <<<"$faults")
allowed="$here/scripts/screen-errors.allow"
# The faults less the allowed messages (the allow list's lines: a regular expression, then "  # reason").
unallowed() {
  local patterns
  patterns=$(sed -E '/^[[:space:]]*#/d; s/[[:space:]]+#.*$//; /^[[:space:]]*$/d' "$allowed" 2>/dev/null || true)
  if [ -n "$patterns" ]; then grep -vE -f <(printf '%s\n' "$patterns") || true; else cat; fi
}

wait_for "location.protocol === 'shell:' && document.readyState === 'complete'" ||
  { echo "screens: the window did not load" >&2; exit 1; }

# Each visit's line: "screens: [SCREENS_LABEL: ]ROW: ok" (the sweep's label names the setting).
say="screens: ${SCREENS_LABEL:+$SCREENS_LABEL: }"
trim() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$1"; }
declare -A wanted=()
for r in "${rows[@]}"; do wanted[$r]=1; done

session=""
count=0 failed=0
for theme in dark light; do
suffix=""
[ "$theme" = light ] && suffix="-light"
while IFS='|' read -r name state route action; do
  name=$(trim "$name")
  if [ -z "$name" ] || [ "${name:0:1}" = "#" ] || [ -z "${wanted[$name$suffix]:-}" ]; then continue; fi
  state=$(trim "$state"); route=$(trim "$route"); action=$(trim "$action")
  if [ "$theme" = light ] && [ "$state" != in ]; then continue; fi
  started=$(date +%s.%N)
  problems=()
  if [ "$state" != "$session" ]; then
    if [ "$state" = in ]; then
      ctl "window.__SHELL_INTERNALS__.invoke('auth_login', {email: 'demo@quorvane.test', password: 'correct horse battery'}).then(() => true)" >/dev/null ||
        problems+=("signing in failed")
    else
      ctl "window.__SHELL_INTERNALS__.invoke('auth_logout').then(() => true)" >/dev/null || problems+=("signing out failed")
    fi
    session=$state
  fi
  # The window's state outlives the fresh load below: a row that left the window as the mini player,
  # or in fullscreen (the full-screen player), gives the normal window back first. Else the next row
  # would start full-screen, and a mini player entered from there would faithfully come back to it.
  ctl "(async () => { if (window.innerWidth < 900 && window.__QUORVANE_TEST__) await window.__QUORVANE_TEST__.toggleMiniPlayer(); return true; })()" >/dev/null || true
  # A row that made the window smaller (the smallest window's rows) gives its default size back.
  if ctl "window.innerWidth < 1280 || window.innerHeight < 820" | grep -q '"value":true'; then
    ctl "window.__SHELL_INTERNALS__.invoke('plugin:window|set_size', {label: 'main', value: {type: 'Logical', width: 1280, height: 820}}).then(() => true)" >/dev/null
    wait_for "window.innerWidth >= 1280 && window.innerHeight >= 820" || problems+=("the window did not get its default size back")
  fi
  if ctl "window.__SHELL_INTERNALS__.invoke('plugin:window|is_fullscreen', {label: 'main'})" | grep -q '"value":true'; then
    ctl "window.__SHELL_INTERNALS__.invoke('window_set_fullscreen', {enter: false}).then(() => true)" >/dev/null
    wait_for "window.innerHeight < screen.height" || problems+=("the window stayed in fullscreen")
  fi
  # A fresh load of the route, so every visit starts from the same state.
  ctl "(setTimeout(() => location.assign('$route'), 0), true)" >/dev/null
  wait_for "location.pathname + location.search === '$route' && document.readyState === 'complete'" ||
    problems+=("the page did not reach $route (it is at $(ctl_text 'location.pathname + location.search'))")
  ctl "$helpers" >/dev/null
  # The theme as the appearance setting gives it (signed in only: signed out shows the defaults).
  if [ "$state" = in ]; then
    # The test hooks load after the first paint: wait for them, then for the theme to apply.
    wait_for "window.__QUORVANE_TEST__ !== undefined" &&
      ctl "__QUORVANE_TEST__.setTheme('$theme')" | grep -q '"value":true' ||
      problems+=("the $theme theme did not apply")
  fi
  ctl "shot.settle()" >/dev/null
  if [ -n "$action" ]; then
    answer=$(ctl_text "Promise.resolve($action).then(() => shot.settle())")
    [ "$answer" = true ] || problems+=("its action failed: ${answer#error: }")
  fi
  while IFS= read -r seen || [ -n "$seen" ]; do
    [ -n "$seen" ] && problems+=("$seen")
  done < <(ctl_text "$faults" | unallowed)
  if [ "$mode" = pictures ]; then
    if ctl ":snapshot $out/$name$suffix.png" >/dev/null; then
      count=$((count + 1))
    else
      problems+=("no picture")
    fi
  fi
  secs=$(LC_ALL=C awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [ ${#problems[@]} -eq 0 ]; then
    echo "$say$name$suffix: ok ($secs s)"
  else
    failed=$((failed + 1))
    echo "$say$name$suffix: FAILED ($secs s, $route):"
    printf '  %s\n' "${problems[@]}"
  fi
done < scripts/screenshots.table
done
[ "$mode" = pictures ] && echo "screens: $count pictures written to $out"
[ "$failed" -eq 0 ] || exit 1
