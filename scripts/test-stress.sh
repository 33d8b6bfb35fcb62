#!/usr/bin/env bash
# Runs the page test files and the native end-to-end cases N times, to find the checks that fail now
# and then. Each round runs them as the test run does (the page files side by side, then the end-to-end
# cases side by side), but without the second try that the run gives them. At the end it prints each
# case that failed at least once: its failures out of its runs, and the report of its first failure.
# A case that fails more than one run in twenty is a fault to find, in the product or in the test.
#
#   scripts/test-stress.sh [BUILD_FOLDER]
#   STRESS_RUNS=3 scripts/test-stress.sh          three rounds (default 5)
#   STRESS_PARTS="e2e" scripts/test-stress.sh     only the end-to-end cases ("pages", "e2e", or both)
#   STRESS_OUT=/tmp/s scripts/test-stress.sh     the rounds' results in another folder (to run parts side by side)
#
# The results of each round stay in BUILD/stress/ (Vitest's JSON and CTest's JUnit files, and the logs).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"
runs=${STRESS_RUNS:-5}
parts=" ${STRESS_PARTS:-pages e2e} "
cores=$(nproc)
export QUORVANE_TEST_CORES=$cores
out="${STRESS_OUT:-$here/$build/stress}"
rm -rf "$out"
mkdir -p "$out"

for (( round = 1; round <= runs; round++ )); do
  if [[ $parts == *" pages "* ]]; then
    started=$(date +%s)
    # The first round builds the page tests' client; the later ones use it as it is.
    if (( round == 1 )); then
      pages=(npm run --silent test:browser --)
    else
      pages=(node_modules/.bin/vitest run --config vitest.browser.config.ts)
    fi
    (cd web && NO_COLOR=1 "${pages[@]}" --retry=0 --reporter=default --reporter=json \
      --outputFile.json="$out/pages-$round.json") >"$out/pages-$round.log" 2>&1
    echo "round $round of $runs: page tests, exit $?, $(( $(date +%s) - started )) s"
  fi
  if [[ $parts == *" e2e "* ]]; then
    started=$(date +%s)
    ctest --test-dir "$build" --output-on-failure -j "$cores" --timeout 300 -L e2e \
      --output-junit "$out/e2e-$round.xml" >"$out/e2e-$round.log" 2>&1
    echo "round $round of $runs: end-to-end cases, exit $?, $(( $(date +%s) - started )) s"
  fi
done

node scripts/stress-report.mjs "$out"
