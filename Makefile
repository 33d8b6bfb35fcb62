# Everything starts here. On a fresh Debian 12 machine, as root:
#   make run    install what is missing, build, start the fake service and the app
#   make test   install what is missing, build, run every native and web test
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build benches run install-desktop test test-screens test-stress test-native test-web bench bench-playback bench-playback-cpu bench-first-song bench-soak release screenshots clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset dev -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The benchmark programs (not part of the build above).
benches: build
	@cmake --build $(BUILD) -j $(JOBS) --target benches

release: deps
	@cmake --preset release >/dev/null
	@cmake --build build-release -j $(JOBS) --target quorvane-desktop

run: build
	@bash scripts/run-dev.sh $(BUILD)

# Registers the build with the user's desktop, without root: the desktop entry for quorvane:// links
# (starting this build's executable) and the icons, in the user's data folder (README, "On the desktop").
install-desktop: build
	@bash scripts/install-desktop.sh $(BUILD)

# The build is the run's first step: the web tests need only the packages and start beside it.
test: deps
	@JOBS=$(JOBS) bash scripts/test-all.sh $(BUILD)

# The page test files and the native end-to-end cases N times (default 5), each round as `make test`
# runs them but with no second try; prints each case that failed at least once, with its failure rate
# and its first failure's report.
N ?= 5
# The screen sweep and the keyboard table in the real window (WebKitGTK), three zones and languages.
test-screens: deps
	@QUORVANE_TEST_SCREENS=1 QUORVANE_TEST_STEPS="app_build screen_sweep window_keys" JOBS=$(JOBS) bash scripts/test-all.sh $(BUILD)

test-stress: build
	@STRESS_RUNS=$(N) bash scripts/test-stress.sh $(BUILD)

screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

bench: benches
	@bash bench/run.sh $(BUILD)

# Long playback in the real window: BENCH_PLAYBACK_MINUTES (default 30) of a looping queue, the memory
# of the process tree every minute, and its CPU use with and without effects (about 40 minutes).
bench-playback: benches
	@tests/e2e/session.sh $(BUILD)/bench/playback-bench

# CPU of playback on each screen, window shown and hidden, against the floor: a plain WebKitGTK window
# playing the same stream through the same chain (also part of make bench); each row is BENCH_CPU_READINGS
# readings (3) of BENCH_CPU_SECONDS (10). The floor is read just after each visible row in the same state,
# and beside each hidden row, both playing over the same seconds (BENCH_CPU_IN_TURN=1 reads it after).
# BENCH_CPU_HIDDEN_ROUNDS=N takes the hidden rows N times, for an interval on their ratio (N=10: about 17
# minutes more). BENCH_CPU_POLICIES=1 also measures "/home" with compositing forced off and on;
# BENCH_CPU_MEMORY=1 with the web process's memory watch letting go at every look; BENCH_CPU_VARIANTS=1
# first measures the bare window with each part of the app's set-up taken away.
bench-playback-cpu: benches
	@tests/e2e/session.sh $(BUILD)/bench/bench-playback-cpu

# The first song's time from the "Log in" and Play presses, against the bare window (also part of make bench).
bench-first-song: benches
	@tests/e2e/session.sh $(BUILD)/bench/bench-first-song

# Every route and overlay in a cycle while a playlist plays, BENCH_SOAK_MINUTES (default 30) after the
# warm-up: the memory of each process every 5 minutes and the page's own counts, and its median and
# highest per 20-minute window with the trend's verdict, against the bare window on the same routes
# (also part of make bench).
bench-soak: benches
	@tests/e2e/session.sh $(BUILD)/bench/bench-soak

clean:
	rm -rf $(BUILD) build-release web/dist
