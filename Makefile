# Front door of the build. The real work is in CMake (native and web trees) and scripts/.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export NODE_PATH := /usr/share/nodejs

.PHONY: all deps build test unit web-core dist serve e2e bench bench-native bench-web clean shell shell-unit run install \
	fuzz fuzz-build fuzz-brief check

all: build

deps:
	@scripts/deps

# Native tree: unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, and every benchmark run
# once there (a crash or a wrong result fails; the figures mean nothing in this build).
build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=ON
	cmake --build build -j $(JOBS)

unit: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# The page's program: the same core and the browser binding, compiled with Emscripten.
web-core: deps
	emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF
	cmake --build build-web -j $(JOBS)

# The page's files, content-hashed, in dist/.
dist: web-core
	scripts/make-dist build-web dist

serve: dist
	node scripts/serve.mjs

# The desktop shell: the page packed into a GTK/WebKitGTK program, build-shell/shell/korvel.
shell: deps dist
	cmake -S . -B build-shell -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_TESTS=OFF -DKORVEL_SHELL=ON
	cmake --build build-shell -j $(JOBS) --target korvel korvel_shell_tests korvel_drag_source korvel_page_runner

# Builds the page and the shell (installing what is missing) and opens the window.
run: shell
	build-shell/shell/korvel

# The program, its desktop entry and icons under PREFIX, so it appears in the desktop's application list.
PREFIX ?= $(HOME)/.local
install: shell
	cmake --install build-shell --prefix "$(PREFIX)"

# The shell's unit tests: asset table, permission rule, navigation, download names.
shell-unit: shell
	ctest --test-dir build-shell --output-on-failure -j $(JOBS)

# Browser end-to-end tests in headless Chromium against dist/, and the shell's smoke test under Xvfb.
e2e: dist shell
	cmake --build build-web -j $(JOBS) --target korvel_web_probe
	scripts/npm-deps
	node --test --test-concurrency=1 e2e/

# The layout: include arrows between the folders of src/ point one way only; the C++ files changed since
# the tree was formatted follow .clang-format.
check: deps
	scripts/check-includes
	scripts/check-format

test: check unit fuzz-brief shell-unit e2e

# The fuzz targets under libFuzzer (clang): the stored-record reader, the reader of files the user opens
# (SVG documents that carry a record among them), the SVG path parser and the SVG importer. `make fuzz` runs each at length (FUZZ_SECONDS each, default 10 minutes) and keeps what they learn
# in build-fuzz/corpus/<target>, outside the repository; `make test` runs each briefly.
FUZZ_SECONDS ?= 600
# name:seeds[:longest input]; the import chain takes files as long as the page accepts.
FUZZ_TARGETS := drawing_record:seeds drawing_file:file-seeds svg_path:svg-seeds/path svg_import:svg-seeds/document \
	svg_chain:svg-seeds/chain:2000000 xml_entities:svg-seeds/entities
fuzz-build: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	mkdir -p build-fuzz/seeds build-fuzz/file-seeds build-fuzz/svg-seeds
	build-fuzz/korvel_fuzz_drawing_record_seeds build-fuzz/seeds
	build-fuzz/korvel_fuzz_drawing_file_seeds build-fuzz/file-seeds
	build-fuzz/korvel_fuzz_svg_seeds build-fuzz/svg-seeds

# Runs every fuzz target for $(1) seconds over its corpus and seeds.
define run-fuzzers
	set -e; for t in $(FUZZ_TARGETS); do name=$${t%%:*}; seeds=$${t#*:}; longest=$${seeds#*:}; \
	  if [ "$$longest" = "$$seeds" ]; then longest=; else seeds=$${seeds%%:*}; longest=-max_len=$$longest; fi; \
	  mkdir -p build-fuzz/corpus/$$name; \
	  echo "fuzz: $$name for $(1) s"; \
	  build-fuzz/korvel_fuzz_$$name -max_total_time=$(1) -timeout=10 -rss_limit_mb=4096 $$longest \
	    -artifact_prefix=build-fuzz/$$name- build-fuzz/corpus/$$name build-fuzz/$$seeds; done
endef

fuzz: fuzz-build
	$(call run-fuzzers,$(FUZZ_SECONDS))

fuzz-brief: fuzz-build
	$(call run-fuzzers,10)

bench: bench-native bench-web

bench-native: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF -DKORVEL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	build-bench/korvel_bench --benchmark_counters_tabular=true

bench-web: dist
	cmake --build build-web -j $(JOBS) --target korvel_web_bench
	scripts/npm-deps
	node bench/web/run.mjs
	node bench/web/live_bench.mjs
	node bench/web/pen_rate_bench.mjs
	node bench/web/reroll_bench.mjs
	node bench/web/scale_bench.mjs
	node bench/web/deep_undo_bench.mjs
	node bench/web/svg_import_bench.mjs
	node bench/web/audio_bench.mjs
	node bench/web/sketchbook_bench.mjs
	node bench/web/png_export_bench.mjs
	node bench/web/startup_bench.mjs
	node bench/web/desktop_acceleration_bench.mjs
	node bench/web/desktop_large_records_bench.mjs
	scripts/page-size

clean:
	rm -rf build build-web build-bench build-shell build-fuzz dist
