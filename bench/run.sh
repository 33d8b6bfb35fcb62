#!/usr/bin/env bash
# Runs the benchmarks in a private desktop session and prints their figures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"
echo "== start-up and memory (app vs a bare WebKitGTK window)"
tests/e2e/session.sh "$build/bench/bench-startup" "$build/quorvane-desktop" "$build/bench/bare-webview" "$build/web-dist/index.html" 5
# Further benchmarks: each executable bench/run-*.sh is run in turn.
for b in bench/run-*.sh; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b" .sh | sed 's/^run-//')"
  "$b" "$build"
done
