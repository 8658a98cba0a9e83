# The two commands of the README:
#   make run    build (Release) and start the desktop against the stand-in backend
#   make test   build with sanitizers and run every test (unit, HTTP, page)
# and: make bench (benchmarks), make build (Release build only), make clean.

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/asan
DEMO_DIR := $(CURDIR)/demo

.PHONY: run test bench build build-test deps clean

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
test: build-test
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600 -E '^e2e[.]'
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600 -R '^e2e[.]'


bench:
	scripts/install-deps --bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKIN_TESTS=OFF -DVELKIN_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	bench/run build/bench

clean:
	rm -rf build
