#!/usr/bin/env bash
# Runs every test: the web client's (logic, types, pages in headless Chromium, the contract smoke
# against the fake service), the fake service's own, the native ones (unit and end to end), and the
# release build's check that it carries no test hook. Every test starts its own fake service on a
# free port, so this runs beside `make run` or another checkout's tests.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"
failed=()

step() {
  local name=$1; shift
  echo "== $name"
  if ! "$@"; then failed+=("$name"); fi
}

has_script() { node -e "process.exit(require('./$1/package.json').scripts?.['$2'] ? 0 : 1)"; }

for s in typecheck lint test test:browser test:smoke; do
  has_script web "$s" && step "web $s" npm --prefix web run --silent "$s"
done
has_script tests test:fake && step "fake service" npm --prefix tests run --silent test:fake

step "native" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300

# The release build (the executable only) must hold no test hook; the development build must show
# them, so the check cannot silently stop finding anything.
release_check() {
  cmake --preset release >/dev/null &&
    cmake --build build-release -j "${JOBS:-$(nproc)}" --target quorvane-desktop &&
    bash scripts/check-release.sh build-release/quorvane-desktop build-release/web-dist &&
    bash scripts/check-release.sh --expect-hooks "$build/quorvane-desktop" "$build/web-dist"
}
step "release build has no test hooks" release_check

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
