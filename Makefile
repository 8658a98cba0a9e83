# The two commands of the README:
#   make run    build (Release) and start the desktop against the stand-in backend
#   make test   build with sanitizers and run every test (unit, HTTP, page)
# and: make bench (benchmarks), make fuzz (fuzz targets and the long kill test), make build
# (Release build only), make clean.

JOBS ?= $(shell nproc)
# The tests other than the page tests run TEST_JOBS at once (default JOBS). Most of their time is
# spent waiting (on the stand-ins, child processes, the desktop's own limits), so twice JOBS would
# be quicker, but at -j 16 on eight cores two tests failed on their own waits
# (LivingTracesRoutesTest, SupervisorTest.LaunchFailuresGiveTheirReasons).
TEST_JOBS ?= $(JOBS)
# Page test files run at once: JOBS when it is given, else what scripts/page-test-jobs finds this
# machine holds (each file runs a browser, the desktop and the stand-ins).
E2E_JOBS ?= $(if $(filter command line environment,$(origin JOBS)),$(JOBS),$(shell scripts/page-test-jobs))
RELEASE_DIR := build/release
TEST_DIR := build/asan
DEMO_DIR := $(CURDIR)/demo

# make fuzz: FUZZ_SECONDS per target (default 180), FUZZ_TARGETS (default all), FUZZ_PARALLEL
# targets at once (default 1), KILL_ROUNDS kills per state-file writer (default 3000).
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?=
FUZZ_PARALLEL ?= 1
KILL_ROUNDS ?= 3000

.PHONY: run test bench fuzz build build-test deps clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKIN_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	scripts/run-demo $(RELEASE_DIR)/velkin $(DEMO_DIR)

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKIN_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

# The page tests run after the rest, so that browsers do not crowd the tests that check time limits.
# Each page test file has its own time limit (tests/e2e/time-limits).
test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 600 -E '^e2e[.]'
	cd $(TEST_DIR) && ctest --output-on-failure -j $(E2E_JOBS) -R '^e2e[.]'


bench:
	scripts/install-deps --bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKIN_TESTS=OFF -DVELKIN_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	bench/run build/bench

# Without clang (install-deps could not install it) the fuzz build is skipped with a message; the
# corpora are still replayed by make test, which needs no clang.
fuzz:
	scripts/install-deps --fuzz || true
	@if ! command -v clang++ >/dev/null 2>&1; then \
	  echo "make fuzz: clang++ is not installed (scripts/install-deps --fuzz installs it); fuzzing skipped"; \
	  exit 0; \
	fi; \
	set -e; \
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKIN_FUZZ=ON; \
	cmake --build $(FUZZ_DIR) -j $(JOBS); \
	scripts/run-fuzz --build $(FUZZ_DIR) --seconds $(FUZZ_SECONDS) --parallel $(FUZZ_PARALLEL) \
	  --kill-rounds $(KILL_ROUNDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
