#!/usr/bin/env bash
# Builds and runs every test: the web client's (types and lint, logic, pages in headless Chromium, the
# contract smoke against the fake service), the fake service's own, the native ones (unit and end to
# end), the screen sweep and the keyboard in the real window, and the release build's check that it
# carries no test hook. Every test starts its own fake service on a free port and works in private
# folders, so the steps run side by side (and beside `make run` or another checkout's tests). The page
# tests and the web unit tests start beside the development build; the screen sweep starts once the
# program itself is built (its tests build beside it), the other steps once the whole build is done:
# the type check, lint and the release build beside the sweep, and the native end-to-end tests once the
# tests are over.
#
#   scripts/test-all.sh [BUILD_FOLDER]
#   QUORVANE_TEST_STEPS="web_pages native_e2e" scripts/test-all.sh   runs only these steps (by function name;
#   a step they wait for that is not named is not run, and counts as done)
#
# Each step has a time limit (set for 8 processors, longer in proportion on fewer), and so has the whole
# run (TEST_TIMEOUT seconds, 75 minutes by default).
# A step's output goes to its own log (BUILD/test-logs/) and is printed, whole, when the step ends; a
# step that runs out of time is stopped and reported with the tail of its output, and the others still
# report. The last line counts tests over every step: "N passed, N failed, N skipped", after a list of
# the skipped cases, each with its reason. Tests are counted from each runner's summary (Vitest, CTest,
# the Node test runner); the steps without one (type check, lint, the release check) count as one test
# each, and the build as none. A step that fails without a readable summary counts as one failure; a
# step that cannot run because one it waits for failed counts as one.
# The closing table gives each step's wall time and the processor time (user + system) of its processes
# (those they leave behind included), then the whole machine's processor time over the run.
#
# Parallelism follows the processors this run may use (nproc, so `taskset -c 0,1` means two).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$here"

cores=$(nproc)
half=$(( (cores + 1) / 2 ))
export QUORVANE_TEST_CORES=$cores
total_limit=${TEST_TIMEOUT:-4500}
started=$(date +%s)
deadline=$(( started + total_limit ))

logs="$here/$build/test-logs"
rm -rf "$logs"
mkdir -p "$logs"

# --- the steps --------------------------------------------------------------------------------------

has_script() { node -e "process.exit(require('./$1/package.json').scripts?.['$2'] ? 0 : 1)"; }

# The development build: the program, its tests and the web client it embeds. The page and web unit
# tests need none of it and run beside it, and it yields to them (nice): at full priority its compilers
# starved their pages past the cases' limits (a run with 18 page cases failed twice over). The checks and
# the release build wait for it: beside it they only took processor time from the build and the page
# tests, which keep the processors busy from the start, where later they fill what the real window's
# screens leave idle.
# The program comes first, as a step of its own and at full priority: the real window's screens need
# nothing else, and they are the run's longest path (the program took 36 s of a 90 s build on an idle
# machine, 149 s at nice 5 beside the page and unit tests).
app_build() {
  cmake --preset dev -B "$build" >/dev/null && cmake --build "$build" -j "${JOBS:-$cores}" --target quorvane-desktop
}
dev_build() { nice -n 5 cmake --build "$build" -j "${JOBS:-$cores}"; }
# The benchmark programs, once the development build is done: only built (that they still compile),
# beside the tests in the real window, and yielding to them.
bench_build() { nice -n 15 cmake --build "$build" -j "${JOBS:-$cores}" --target benches; }
# The checks and the release build below yield the processors to the tests beside them (nice): a test
# that waits for sound or a window should not lose its turn to a compiler.
web_checks() {
  nice -n 10 npm --prefix web run --silent typecheck && echo "typecheck: ok" &&
    nice -n 10 npm --prefix web run --silent lint && echo "lint: ok"
}
# The logic and component tests are never run again: one that fails now and then is a fault to find.
web_unit() { npm --prefix web run --silent test -- --maxWorkers="$half"; }
# The logic tests that meet dates (web/scripts/date-tests.mjs) once more in a far time zone (UTC+14),
# so that the logic of dates meets one in every run.
web_unit_far_zone() {
  local files
  files=$(cd web && node scripts/date-tests.mjs) || return 1
  # shellcheck disable=SC2086 # one test file a word
  TZ=Pacific/Kiritimati npm --prefix web run --silent test -- --project logic --project zones --maxWorkers=2 $files
}
# Every screen of the screenshot table in the real window, in three zones and languages (scripts/screen-sweep.sh).
# Its web processes, and the keyboard table's below, take their memory from the system's allocator
# (Malloc=1) instead of the engine's own, whose scavenger hands freed pages back to the kernel every few
# moments: each time every processor flushes its address cache, which on this kind of virtual machine
# cost a sixth of a web process's time. The sweep alone took 1,381 s of processor time this way, 1,882 s
# without. The engine, its pages and what they show are the same. The end-to-end cases keep the
# engine's allocator: they saved a tenth with it, and two of the cases that listen to the sound failed
# now and then. The benches keep it too: they measure the program as it ships.
screen_sweep() { Malloc=1 bash scripts/screen-sweep.sh "$build"; }
# The keyboard's overlay table in the real window, with real key presses (web/tests/window/).
window_keys() { Malloc=1 QUORVANE_BUILD="$build" tests/e2e/session.sh npm --prefix web run --silent test:window; }
web_pages() { npm --prefix web run --silent test:browser; }
web_smoke() { npm --prefix web run --silent test:smoke; }
fake_service() { npm --prefix tests run --silent test:fake; }
# A native unit case runs once: a race in the pool, the keyring, the HTTP client or the downloads fails
# the run. An end-to-end case that fails is run once more (a window or a sound starved on a busy machine
# should not fail the run); one that passes only then is named at the end of the run. Each step writes
# its results as JUnit too, which holds the reasons of the skipped cases.
native_unit() {
  ctest --test-dir "$build" --output-on-failure -j "$cores" --timeout 300 -LE e2e \
    --output-junit "$STEP_LOGS/native_unit.xml"
}
native_e2e() {
  # End-to-end cases count as two processors each (see cmake/Quorvane.cmake), so -j bounds them too.
  ctest --test-dir "$build" --output-on-failure -j "$cores" --timeout 300 --repeat until-pass:2 -L e2e \
    --output-junit "$STEP_LOGS/native_e2e.xml"
}
# The release build (the executable only) must hold no test hook; the development build must show
# them, so the check cannot silently stop finding anything. The release build compiles once the
# development build is done, in the processor time the others leave (nice); the check waits for both.
release_build() {
  cmake --preset release >/dev/null &&
    nice -n 15 cmake --build build-release -j "$cores" --target quorvane-desktop
}
release_check() {
  bash scripts/check-release.sh build-release/quorvane-desktop build-release/web-dist &&
    bash scripts/check-release.sh --expect-hooks "$build/quorvane-desktop" "$build/web-dist" &&
    echo "release check: ok"
}
export -f has_script app_build dev_build bench_build web_checks web_unit web_unit_far_zone screen_sweep window_keys web_pages web_smoke fake_service native_unit native_e2e release_build release_check
export build cores half STEP_LOGS="$logs"

names=() funcs=() limits=() counts=() afters=()
# step NAME FUNCTION LIMIT_SECONDS COUNTING [AFTER...]: COUNTING is how its tests are counted (vitest,
# ctest, node, or a number of checks when the step has no summary of its own); AFTER names the steps
# (functions) it starts after.
step() { names+=("$1"); funcs+=("$2"); limits+=("$3"); counts+=("$4"); afters+=("${*:5}"); }

# A step's limit is about twice its longest time seen beside the others (the web unit tests took 892 s in
# one run and were still running at 1,200 s in the next): it ends a step that hangs, not one that is slow.
# The build starts at once (the program, then its tests), and so do the page tests (they build a web
# client of their own) and the web unit tests. The screen sweep starts once the program is built, the
# other steps once the whole development build is done.
step "program build" app_build 1200 0
step "development build" dev_build 2400 0 app_build
has_script web test:browser && step "web pages (headless Chromium)" web_pages 2700 vitest
has_script web test && step "web unit (vitest)" web_unit 2400 vitest
has_script web typecheck && has_script web lint && step "web typecheck and lint" web_checks 2700 2 ~dev_build
has_script web test && step "web unit at UTC+14 (vitest)" web_unit_far_zone 900 vitest ~dev_build
has_script web test:smoke && step "web contract smoke" web_smoke 900 vitest ~dev_build
has_script tests test:fake && step "fake service" fake_service 900 node ~dev_build
step "release build" release_build 2400 0 ~dev_build
step "benchmarks build" bench_build 1200 0 dev_build
step "release build has no test hooks" release_check 300 1 dev_build release_build
# The native unit tests run beside the web tests; the end-to-end ones start once the browsers and the
# sweep's windows are over: their sound-level and window checks are starved beside them (the release
# build yields to them).
step "native unit (ctest)" native_unit 1200 ctest dev_build
step "native end to end (ctest)" native_e2e 2700 ctest dev_build ~web_pages ~web_unit ~web_smoke ~fake_service ~screen_sweep ~window_keys
# The real window's screens, beside the page tests and the rest of the build (most of a page test is waiting for its page: they
# leave half the processors idle; a row waits for what it acts on), then its keyboard table (it took
# five times as long beside the sweep), then the end-to-end tests. QUORVANE_TEST_SCREENS=0 leaves them
# out (a quick run while working on something else); `make test-screens` runs only them.
if [ "${QUORVANE_TEST_SCREENS:-1}" = 1 ]; then
  step "screen sweep (real window, three zones)" screen_sweep 1800 node app_build
  has_script web test:window && step "keyboard in the real window (vitest)" window_keys 1800 vitest app_build ~screen_sweep
fi

# Only the steps asked for, when QUORVANE_TEST_STEPS names some.
if [ -n "${QUORVANE_TEST_STEPS:-}" ]; then
  for i in "${!funcs[@]}"; do
    [[ " $QUORVANE_TEST_STEPS " == *" ${funcs[$i]} "* ]] || unset "names[$i]" "funcs[$i]" "limits[$i]" "counts[$i]" "afters[$i]"
  done
fi

# --- running them -----------------------------------------------------------------------------------

declare -A pid_step=() state=()
passed_total=0 failed_total=0 skipped_total=0 failed_steps=() second_try=() skipped=()

# The tests of one finished step's log that passed only on their second try, a line each.
second_tries() {
  local how=$1 log=$2
  case $how in
    vitest) sed -n 's/^passed only on a second try: //p' "$log" ;;
    ctest)
      # Cases with a failed attempt (not those not run, such as a disabled one), less those that failed
      # in the end.
      comm -23 \
        <(sed -nE 's/.*Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1/p' "$log" | sort -u) \
        <(sed -n '/The following tests FAILED/,$p' "$log" | sed -nE 's/^\s*[0-9]+ - ([^ ]+) .*/\1/p' | sort -u)
      ;;
  esac
}

# The skipped cases of one finished step, a line each: "NAME (REASON)". CTest's come from the step's
# JUnit file (a GoogleTest skip's message is the output between its "Skipped" line and its summary
# line; a disabled case says so), Vitest's from the skip reporter's lines, the Node test runner's from
# its TAP "# SKIP" lines.
skipped_cases() {
  local how=$1 log=$2 func=$3
  case $how in
    vitest) sed -n 's/^skipped: //p' "$log" ;;
    ctest)
      [ -f "$logs/$func.xml" ] || return 0
      awk '
        function flush() {
          if (state == "") return
          if (reason == "") reason = (state == "disabled" ? "disabled" : "skipped")
          gsub(/&lt;/, "<", reason); gsub(/&gt;/, ">", reason); gsub(/&quot;/, "\"", reason)
          gsub(/&apos;/, "\047", reason); gsub(/&amp;/, "\\&", reason)
          print name " (" reason ")"
          state = ""
        }
        /<testcase / {
          flush()
          match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)
          state = ($0 ~ /status="notrun"/) ? "skipped" : ($0 ~ /status="disabled"/) ? "disabled" : ""
          reason = ""; inside = 0
          next
        }
        state == "" { next }
        /: Skipped$/ { inside = 1; next }
        /\[  SKIPPED \]|<\/system-out>/ { inside = 0 }
        inside { sub(/^[ \t]+/, ""); reason = reason (reason == "" ? "" : " ") $0 }
        END { flush() }
      ' "$logs/$func.xml"
      ;;
    node) sed -nE 's/^ *(not )?ok [0-9]+ - (.*) # SKIP ?(.*)$/\2 (\3)/p' "$log" ;;
  esac
}

# Counts of one finished step from its log: "PASSED FAILED SKIPPED".
count() {
  local how=$1 log=$2 rc=$3 func=$4 p=0 f=0 s=0 line
  case $how in
    vitest)
      line=$(grep -E '^ *Tests +[0-9]' "$log" | tail -n1)
      p=$(grep -oE '[0-9]+ passed' <<<"$line" | grep -oE '[0-9]+' || true)
      f=$(grep -oE '[0-9]+ failed' <<<"$line" | grep -oE '[0-9]+' || true)
      s=$(( $(grep -oE '[0-9]+ (skipped|todo)' <<<"$line" | grep -oE '^[0-9]+' | paste -sd+ - | sed 's/^$/0/') ))
      ;;
    ctest)
      # CTest counts a skipped case among the passed ones, and leaves a disabled one out.
      line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
      if [ -n "$line" ]; then
        local notrun skipped disabled
        notrun=$(sed -n '/^The following tests did not run:/,/^$/p' "$log")
        skipped=$(grep -c '(Skipped)$' <<<"$notrun" || true)
        disabled=$(grep -c '(Disabled)$' <<<"$notrun" || true)
        f=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
        p=$(( $(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line") - f - skipped ))
        s=$(( skipped + disabled ))
      fi
      ;;
    node)
      p=$(grep -E '^(# |ℹ )pass [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+$' || true)
      f=$(grep -E '^(# |ℹ )fail [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+$' || true)
      s=$(( $(grep -E '^(# |ℹ )(skipped|todo) [0-9]+' "$log" | tail -n2 | grep -oE '[0-9]+$' | paste -sd+ - | sed 's/^$/0/') ))
      ;;
    *)
      # A step of plain checks: each "...: ok" line is one passed.
      p=$(grep -cE ': ok$' "$log" || true)
      [ "$rc" -ne 0 ] && f=$(( how - p > 0 ? how - p : 1 ))
      ;;
  esac
  p=${p:-0} f=${f:-0} s=${s:-0}
  [ "$rc" -ne 0 ] && [ "$f" -eq 0 ] && f=1
  echo "$p $f $s"
}

# The processor time of a step's processes in seconds, from the `times` its shell wrote when it ended
# ("?" for a step stopped by its time limit).
cpu_seconds() {
  [ -s "$1" ] || { echo "?"; return; }
  awk '{ for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } } END { printf "%d", s + 0.5 }' "$1"
}

# Each step's shell adopts the processes its children leave behind (Linux's child subreaper, set
# through prctl before it starts): the page tests' browsers and the end-to-end sessions' services
# start helpers that outlive their parents, and without it their processor time is counted nowhere
# (a run's table gave the page tests 2,060 s while their browsers alone used about 4,900 s). Where
# the call is not known here the step runs as it is, and its count leaves those out.
case $(uname -m) in
  x86_64) prctl_call=157 ;;
  aarch64) prctl_call=167 ;;
  *) prctl_call= ;;
esac
adopting=()
# A kernel or sandbox that refuses the call leaves the step as it was, not failed.
[ -n "$prctl_call" ] && adopting=(perl -e "syscall($prctl_call, 36, 1, 0, 0, 0); exec @ARGV or die \"cannot start \$ARGV[0]: \$!\"" --)

# The whole machine's processor time so far, in hundredths of a second: "BUSY USER SYSTEM" (user
# with nice, system with interrupts).
machine_ticks() {
  awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $2 + $3, $4 + $7 + $8; exit }' /proc/stat
}
read -r machine_busy0 _ machine_sys0 < <(machine_ticks)

launch() {
  local i=$1 now left lim
  now=$(date +%s)
  left=$(( deadline - now ))
  # The limits are set for 8 processors; with fewer, a step may take longer in proportion (the whole
  # run's limit still holds).
  lim=$(( limits[i] * (cores < 8 ? 8 : cores) / cores ))
  (( left < lim )) && lim=$left
  (( lim < 1 )) && lim=1
  echo "$lim" >"$logs/$i.limit"
  date +%s >"$logs/$i.start"
  state[${funcs[$i]}]=running
  # NO_COLOR keeps the summaries readable; timeout stops the step's whole process group. The step's
  # shell ends by writing its children's processor times.
  NO_COLOR=1 FORCE_COLOR=0 STEP_TIMES="$logs/$i.times" timeout -k 20 "$lim" \
    "${adopting[@]}" bash -c "${funcs[$i]}"'; rc=$?; times >"$STEP_TIMES"; exit $rc' >"$logs/$i.log" 2>&1 </dev/null &
  pid_step[$!]=$i
}

report() {
  local i=$1 rc=$2 log="$logs/$i.log" secs p f
  date +%s >"$logs/$i.end"
  secs=$(( $(cat "$logs/$i.end") - $(cat "$logs/$i.start") ))
  read -r p f sk < <(count "${counts[$i]}" "$log" "$rc" "${funcs[$i]}")
  passed_total=$(( passed_total + p ))
  failed_total=$(( failed_total + f ))
  skipped_total=$(( skipped_total + sk ))
  if [ "$rc" -eq 0 ]; then state[${funcs[$i]}]=ok; else state[${funcs[$i]}]=failed; fi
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
  echo "== ${names[$i]}: $p passed, $f failed, $sk skipped, ${secs} s, $(cpu_seconds "$logs/$i.times") s of processor time"
  while IFS= read -r again; do
    [ -n "$again" ] && second_try+=("${names[$i]}: $again")
  done < <(second_tries "${counts[$i]}" "$log")
  while IFS= read -r case; do
    [ -n "$case" ] && skipped+=("${names[$i]}: $case")
  done < <(skipped_cases "${counts[$i]}" "$log" "${funcs[$i]}")
}

# Interrupted, the run stops its steps too (each step's time limit leads a process group of its own).
stop_steps() {
  for pid in "${!pid_step[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null; done
}
trap 'stop_steps; exit 130' INT TERM

# Starts every waiting step whose predecessors have ended; one whose predecessor failed is reported as
# failed without running.
start_ready() {
  local i dep ready blocked
  for i in "${!funcs[@]}"; do
    [ "${state[${funcs[$i]}]}" = waiting ] || continue
    ready=1 blocked=
    for dep in ${afters[$i]}; do
      # "~step": only after it has ended, whatever its outcome.
      if [ "${dep:0:1}" = "~" ]; then
        case ${state[${dep:1}]:-absent} in waiting | running) ready=0 ;; esac
        continue
      fi
      case ${state[$dep]:-absent} in
        ok | absent) ;;
        failed | not-run) blocked=$dep ;;
        *) ready=0 ;;
      esac
    done
    if [ -n "$blocked" ]; then
      state[${funcs[$i]}]=not-run
      failed_total=$(( failed_total + 1 ))
      failed_steps+=("${names[$i]}")
      echo
      echo "== ${names[$i]}: NOT RUN, since the step it waits for ($blocked) failed"
      echo "== ${names[$i]}: 0 passed, 1 failed, 0 skipped"
    elif [ "$ready" = 1 ]; then
      launch "$i"
    fi
  done
}

# A step not asked for has no state ("absent"): the steps after it do not wait for it.
for i in "${!funcs[@]}"; do state[${funcs[$i]}]=waiting; done
start_ready
while [ ${#pid_step[@]} -gt 0 ]; do
  done_pid=
  wait -n -p done_pid "${!pid_step[@]}"
  rc=$?
  [ -z "$done_pid" ] && break
  i=${pid_step[$done_pid]}
  unset "pid_step[$done_pid]"
  report "$i" "$rc"
  start_ready
done

echo
echo "== times (load average: $(cut -d' ' -f1-3 /proc/loadavg), $cores processors): wall, processor"
cpu_all=0
for i in "${!funcs[@]}"; do
  [ -f "$logs/$i.end" ] || continue
  cpu=$(cpu_seconds "$logs/$i.times")
  [ "$cpu" != "?" ] && cpu_all=$(( cpu_all + cpu ))
  printf '%6s s %6s s  %s\n' "$(( $(cat "$logs/$i.end") - $(cat "$logs/$i.start") ))" "$cpu" "${names[$i]}"
done
run_wall=$(( $(date +%s) - started ))
printf '%6s s %6s s  in all\n' "$run_wall" "$cpu_all"
# Everything the machine ran meanwhile (this run, and whatever ran beside it), against what its
# processors could have done: a run that keeps them busy is bound by its work, not by its order.
read -r machine_busy _ machine_sys < <(machine_ticks)
machine_busy=$(( (machine_busy - machine_busy0) / 100 )) machine_sys=$(( (machine_sys - machine_sys0) / 100 ))
online=$(getconf _NPROCESSORS_ONLN)
echo "the machine meanwhile: $machine_busy s of processor time ($machine_sys s of it in the kernel)," \
  "$(( machine_busy * 100 / (run_wall * online > 0 ? run_wall * online : 1) )) % of its $online processors"
if [ ${#second_try[@]} -gt 0 ]; then
  echo "PASSED ONLY ON A SECOND TRY (${#second_try[@]}), each a check that fails now and then:"
  printf '  %s\n' "${second_try[@]}"
fi
if [ ${#skipped[@]} -gt 0 ]; then
  echo "SKIPPED (${#skipped[@]}):"
  printf '  %s\n' "${skipped[@]}"
fi
[ ${#failed_steps[@]} -gt 0 ] && echo "FAILED: ${failed_steps[*]}"
echo "$passed_total passed, $failed_total failed, $skipped_total skipped"
[ ${#failed_steps[@]} -eq 0 ] && [ "$failed_total" -eq 0 ]
