# Everything starts here. On a fresh Debian 12 machine, as root:
#   make run    install what is missing, build, start the fake service and the app
#   make test   install what is missing, build, run every native and web test
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test test-native test-web bench release screenshots clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset dev -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

release: deps
	@cmake --preset release >/dev/null
	@cmake --build build-release -j $(JOBS) --target quorvane-desktop

run: build
	@bash scripts/run-dev.sh $(BUILD)

test: build
	@JOBS=$(JOBS) bash scripts/test-all.sh $(BUILD)

screenshots: build
	@bash scripts/screenshots.sh $(BUILD)

bench: build
	@bash bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-release web/dist
