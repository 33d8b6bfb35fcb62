#!/usr/bin/env bash
# Runs the benchmarks in a private desktop session and prints their figures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"
echo "== start-up and memory (app vs the same client in a bare WebKitGTK window, one signed-in profile)"
tests/e2e/session.sh "$build/bench/bench-startup" "$build/quorvane-desktop" "$build/bench/bare-webview" "$build/web-dist" 5
# Every other benchmark program of the build, each in a session of its own.
for b in "$build"/bench/bench-*; do
  case "$(basename "$b")" in bench-startup) continue ;; esac
  [ -x "$b" ] || continue
  echo "== $(basename "$b" | sed 's/^bench-//')"
  tests/e2e/session.sh "$b"
done
