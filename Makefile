# make run   - install what is missing, build, start the tool
# make test  - install what is missing, build, run every test
# SANITIZE=1 builds with the address and undefined-behaviour sanitizers instead.

SANITIZE ?= 0
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CONFIG = -DCMAKE_BUILD_TYPE=Debug -DMOSAIC_SANITIZE=ON
else
BUILD ?= build
CONFIG = -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

.PHONY: deps configure build run test

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CONFIG)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/ui/mosaic

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
