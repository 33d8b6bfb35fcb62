#!/usr/bin/env bash
# Installs what is missing: the Debian packages of scripts/packages.txt, Node.js when absent,
# and the npm packages of web/ (with its linter in web/lint/) and tests/ from their lock files.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$here/scripts/packages.txt")
command -v node >/dev/null 2>&1 || wanted+=(nodejs npm)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The screen sweep of the test run visits every screen in German and in Japanese (and in C, built in):
# generate those two locales, and no others.
for l in de_DE ja_JP; do
  if ! locale -a 2>/dev/null | grep -qx "$l.utf8"; then
    echo "install-deps: generating the $l.UTF-8 locale"
    $sudo localedef -i "$l" -f UTF-8 "$l.UTF-8"
  fi
done

npm_ci() {
  local dir=$1
  [ -f "$dir/package-lock.json" ] || return 0
  local stamp="$dir/node_modules/.lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
}
# The three installs wait mostly on the registry, so they run side by side (npm's cache takes
# concurrent writers); each one's failure fails the whole.
npm_pids=()
for dir in web web/lint tests; do
  npm_ci "$here/$dir" &
  npm_pids+=($!)
done
npm_failed=0
for pid in "${npm_pids[@]}"; do wait "$pid" || npm_failed=1; done
[ "$npm_failed" = 0 ] || { echo "install-deps: npm ci failed" >&2; exit 1; }
