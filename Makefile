# make run   - install what is missing, build the windowed tool alone, start it
# make cut   - install what is missing, build mosaic-cut alone
# make test  - install what is missing, build, run every test
# make package - build the Debian packages (CPack) into $(BUILD)/: mosaic-cut_<version>_<arch>.deb
#                (the command) and mosaic_<version>_<arch>.deb (the windows, depending on it)
# make bench - build with optimisations in build-bench and time the tool against others
# make fuzz  - build the fuzz targets with clang in build-fuzz and run each FUZZ_SECONDS
# SANITIZE=1 builds with the address and undefined-behaviour sanitizers instead.
# TSAN=1 builds only the tests that reach the threaded code (label threads) with the
# thread sanitizer, in build-tsan, and runs them.

SANITIZE ?= 0
TSAN ?= 0
JOBS ?= $(shell nproc)
# CI (CI=true) treats every compiler warning as an error.
WERROR ?= $(if $(CI),ON,OFF)

ifeq ($(TSAN),1)
BUILD ?= build-tsan
CONFIG = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOSAIC_TSAN=ON -DMOSAIC_BENCH=OFF
# The thread sanitizer needs a fixed layout of memory: with the address-space
# randomisation of newer kernels its programs stop at start ("unexpected memory
# mapping"), so they run without it where the system lets them (a container may not).
TSAN_RUN = $(shell setarch $$(uname -m) -R true 2> /dev/null && echo setarch $$(uname -m) -R)
TSAN_OPTIONS ?= halt_on_error=1 second_deadlock_stack=1
export TSAN_OPTIONS
TARGET = --target thread_tests
TEST_ARGS = -L threads
else ifeq ($(SANITIZE),1)
BUILD ?= build-sanitize
CONFIG = -DCMAKE_BUILD_TYPE=Debug -DMOSAIC_SANITIZE=ON
else
BUILD ?= build
CONFIG = -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif
CONFIG += -DMOSAIC_WERROR=$(WERROR)

.PHONY: deps configure build run cut test package bench fuzz

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CONFIG)

build: configure
	$(TSAN_RUN) cmake --build $(BUILD) -j $(JOBS) $(TARGET)

# Only the programs: the tests and benchmarks are built by `make test` and `make bench`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target mosaic
	$(BUILD)/ui/mosaic

cut: configure
	cmake --build $(BUILD) -j $(JOBS) --target mosaic-cut

test: build
	$(TSAN_RUN) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(TEST_ARGS)

package: build
	cmake --build $(BUILD) --target package

bench:
	scripts/bench.sh

FUZZ_SECONDS ?= 600
FUZZ_BUILD ?= build-fuzz

fuzz: deps
	@scripts/install-deps.sh scripts/fuzz-packages.txt
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOSAIC_FUZZ=ON
	cmake --build $(FUZZ_BUILD) --target mosaic_fuzzers -j $(JOBS)
	tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)
