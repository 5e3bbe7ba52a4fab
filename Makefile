# Front door of the build. The real work is in CMake (native and web trees) and scripts/.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export NODE_PATH := /usr/share/nodejs

.PHONY: all deps build test unit web-core bench clean

all: build

deps:
	@scripts/deps

# Native tree: unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON
	cmake --build build -j $(JOBS)

unit: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The same core compiled with Emscripten, so that nothing native-only creeps into it.
web-core: deps
	emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF
	cmake --build build-web -j $(JOBS)

test: unit web-core

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF -DKORVEL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	build-bench/korvel_bench --benchmark_counters_tabular=true

clean:
	rm -rf build build-web build-bench
