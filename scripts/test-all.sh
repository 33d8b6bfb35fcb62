#!/usr/bin/env bash
# Runs every test: the web client's (types and lint, logic, pages in headless Chromium, the contract
# smoke against the fake service), the fake service's own, the native ones (unit and end to end), and
# the release build's check that it carries no test hook. Every test starts its own fake service on a
# free port and works in private folders, so the steps run side by side (and beside `make run` or
# another checkout's tests).
#
# Each step has a time limit, and so has the whole run (TEST_TIMEOUT seconds, 75 minutes by default).
# A step's output goes to its own log (BUILD/test-logs/) and is printed, whole, when the step ends; a
# step that runs out of time is stopped and reported with the tail of its output, and the others still
# report. The last line counts tests over every step: "N passed, N failed". Tests are counted from each
# runner's summary (Vitest, CTest, the Node test runner); the steps without one (type check, lint, the
# release check) count as one test each. A step that fails without a readable summary counts as one
# failure.
#
# Parallelism follows the processors this run may use (nproc, so `taskset -c 0,1` means two).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"

cores=$(nproc)
half=$(( (cores + 1) / 2 ))
export QUORVANE_TEST_CORES=$cores
# Page test files side by side: each holds a browser, a fake service and a worker.
export QUORVANE_PAGE_WORKERS=${QUORVANE_PAGE_WORKERS:-$(( cores >= 4 ? cores / 2 : 1 ))}
total_limit=${TEST_TIMEOUT:-4500}
started=$(date +%s)
deadline=$(( started + total_limit ))

logs="$here/$build/test-logs"
rm -rf "$logs"
mkdir -p "$logs"

# --- the steps --------------------------------------------------------------------------------------

has_script() { node -e "process.exit(require('./$1/package.json').scripts?.['$2'] ? 0 : 1)"; }

# The checks and the build below wait for nothing, so they yield the processors to the tests that do
# (nice): a page or end-to-end test that waits for sound or a window should not lose its turn to a compiler.
web_checks() {
  nice -n 10 npm --prefix web run --silent typecheck && echo "typecheck: ok" &&
    nice -n 10 npm --prefix web run --silent lint && echo "lint: ok"
}
web_unit() { npm --prefix web run --silent test -- --maxWorkers="$half"; }
web_pages() { npm --prefix web run --silent test:browser; }
web_smoke() { npm --prefix web run --silent test:smoke; }
fake_service() { npm --prefix tests run --silent test:fake; }
native() {
  # End-to-end cases count as two processors each (see cmake/Quorvane.cmake), so -j bounds them too.
  ctest --test-dir "$build" --output-on-failure -j "$cores" --timeout 300
}
# The release build (the executable only) must hold no test hook; the development build must show
# them, so the check cannot silently stop finding anything.
release_check() {
  cmake --preset release >/dev/null &&
    nice -n 10 cmake --build build-release -j "$half" --target quorvane-desktop &&
    bash scripts/check-release.sh build-release/quorvane-desktop build-release/web-dist &&
    bash scripts/check-release.sh --expect-hooks "$build/quorvane-desktop" "$build/web-dist" &&
    echo "release check: ok"
}
export -f has_script web_checks web_unit web_pages web_smoke fake_service native release_check
export build cores half

names=() funcs=() limits=() counts=()
# step NAME FUNCTION LIMIT_SECONDS COUNTING: COUNTING is how its tests are counted (vitest, ctest,
# node, or a number of checks when the step has no summary of its own).
step() { names+=("$1"); funcs+=("$2"); limits+=("$3"); counts+=("$4"); }

# The longest first, so that they start at once (the native step waits for the others; see below).
has_script web test:browser && step "web pages (headless Chromium)" web_pages 2700 vitest
step "native (ctest)" native 2700 ctest
step "release build has no test hooks" release_check 1800 1
has_script web test && step "web unit (vitest)" web_unit 1200 vitest
has_script web typecheck && has_script web lint && step "web typecheck and lint" web_checks 1800 2
has_script web test:smoke && step "web contract smoke" web_smoke 900 vitest
has_script tests test:fake && step "fake service" fake_service 900 node

# --- running them -----------------------------------------------------------------------------------

declare -A pid_step=()
passed_total=0 failed_total=0 failed_steps=()

# Counts of one finished step from its log: "PASSED FAILED".
count() {
  local how=$1 log=$2 rc=$3 p=0 f=0 line
  case $how in
    vitest)
      line=$(grep -E '^ *Tests +[0-9]' "$log" | tail -n1)
      p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || true)
      f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || true)
      ;;
    ctest)
      line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
      if [ -n "$line" ]; then
        f=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
        p=$(( $(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line") - f ))
      fi
      ;;
    node)
      p=$(grep -E '^(# |ℹ )pass [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+$' || true)
      f=$(grep -E '^(# |ℹ )fail [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+$' || true)
      ;;
    *)
      # A step of plain checks: each "...: ok" line is one passed.
      p=$(grep -cE ': ok$' "$log" || true)
      [ "$rc" -ne 0 ] && f=$(( how - p > 0 ? how - p : 1 ))
      ;;
  esac
  p=${p:-0} f=${f:-0}
  [ "$rc" -ne 0 ] && [ "$f" -eq 0 ] && f=1
  echo "$p $f"
}

launch() {
  local i=$1 now left lim
  now=$(date +%s)
  left=$(( deadline - now ))
  lim=${limits[$i]}
  (( left < lim )) && lim=$left
  (( lim < 1 )) && lim=1
  echo "$lim" >"$logs/$i.limit"
  date +%s >"$logs/$i.start"
  # NO_COLOR keeps the summaries readable; timeout stops the step's whole process group.
  NO_COLOR=1 FORCE_COLOR=0 timeout -k 20 "$lim" bash -c "${funcs[$i]}" >"$logs/$i.log" 2>&1 </dev/null &
  pid_step[$!]=$i
}

report() {
  local i=$1 rc=$2 log="$logs/$i.log" secs p f
  date +%s >"$logs/$i.end"
  secs=$(( $(cat "$logs/$i.end") - $(cat "$logs/$i.start") ))
  read -r p f < <(count "${counts[$i]}" "$log" "$rc")
  passed_total=$(( passed_total + p ))
  failed_total=$(( failed_total + f ))
  echo
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    failed_steps+=("${names[$i]}")
    echo "== ${names[$i]}: TIMED OUT after $(cat "$logs/$i.limit") s; the last lines of its output:"
    tail -n 60 "$log"
  else
    [ "$rc" -ne 0 ] && failed_steps+=("${names[$i]}")
    echo "== ${names[$i]} (${secs} s, exit $rc)"
    cat "$log"
  fi
  echo "== ${names[$i]}: $p passed, $f failed, ${secs} s"
}

# Interrupted, the run stops its steps too (each step's time limit leads a process group of its own).
stop_steps() {
  for pid in "${!pid_step[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null; done
}
trap 'stop_steps; exit 130' INT TERM

# The native end-to-end tests listen to the sound server and time real windows: they run once the
# other steps are done, so the browsers and compilers of those steps do not take their processors.
last=()
for i in "${!names[@]}"; do
  if [ "${funcs[$i]}" = native ]; then last+=("$i"); else launch "$i"; fi
done

while [ ${#pid_step[@]} -gt 0 ] || [ ${#last[@]} -gt 0 ]; do
  if [ ${#pid_step[@]} -eq 0 ]; then
    for i in "${last[@]}"; do launch "$i"; done
    last=()
  fi
  done_pid=
  wait -n -p done_pid "${!pid_step[@]}"
  rc=$?
  [ -z "$done_pid" ] && break
  i=${pid_step[$done_pid]}
  unset "pid_step[$done_pid]"
  report "$i" "$rc"
done

echo
echo "== times (load average: $(cut -d' ' -f1-3 /proc/loadavg), $cores processors)"
for i in "${!names[@]}"; do
  [ -f "$logs/$i.end" ] && printf '%6s s  %s\n' "$(( $(cat "$logs/$i.end") - $(cat "$logs/$i.start") ))" "${names[$i]}"
done
echo "   $(( $(date +%s) - started )) s  in all"
[ ${#failed_steps[@]} -gt 0 ] && echo "FAILED: ${failed_steps[*]}"
echo "$passed_total passed, $failed_total failed"
[ ${#failed_steps[@]} -eq 0 ] && [ "$failed_total" -eq 0 ]
