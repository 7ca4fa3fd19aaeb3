# The two commands of the README: `make run` and `make test`. Both install
# what is missing first, so they work on a fresh Debian 12 machine as root.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps build run test sanitize bench bench-gate fuzz fuzz-smoke check clang-test windows windows-test clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@echo "request: examples/request.jsonl"
	@$(BUILD)/quorlex-sidecar < examples/request.jsonl

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORLEX_SANITIZE=ON -DQUORLEX_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# libFuzzer targets under ASan+UBSan: `make fuzz FUZZ_SECONDS=600`.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEX_FUZZ=ON -DQUORLEX_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target parquet_footer_fuzz request_line_fuzz
	@mkdir -p build-fuzz/corpus && cp tests/fixtures/parquet/*.parquet build-fuzz/corpus/
	@build-fuzz/fuzz/parquet_footer_fuzz -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	  -malloc_limit_mb=64 build-fuzz/corpus $(wildcard ../shared/samples/parquet/arrow-testing/data/parquet \
	  ../shared/samples/parquet/parquet-testing/data ../shared/samples/parquet/parquet-testing/bad_data)
	@mkdir -p build-fuzz/corpus-requests && split -l 1 -d -a 4 tests/conformance/request_decoding.jsonl \
	  build-fuzz/corpus-requests/line-
	@build-fuzz/fuzz/request_line_fuzz -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	  -max_len=65536 build-fuzz/corpus-requests

# The declared style: formatting, function size, OS calls only in src/platform/.
check: build
	@scripts/check-style $(BUILD)

# The whole suite built with clang as well (warnings differ between compilers).
CLANG_BUILD ?= build-clang
clang-test: deps
	@cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEX_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build $(CLANG_BUILD) -j $(JOBS)
	@cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

# A short run of every fuzz target (CI): `make fuzz-smoke FUZZ_SMOKE_SECONDS=30`.
FUZZ_SMOKE_SECONDS ?= 30
fuzz-smoke:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)

# Wall-clock benchmarks, then the ratios against the parse in instructions
# (callgrind), gated as in bench-gate.
BENCH_ACCEPT ?=
bench: build
	@$(BUILD)/bench/quorlex_bench
	@scripts/bench-ratios $(if $(BENCH_ACCEPT),--accept) $(BUILD)/bench/quorlex_ratios

# The speed goals as a gate (CI): only the ratios, in instructions, failing on
# a missed goal or a rise of more than 2% over bench/records.json. The
# wall-clock benchmarks stay out: on a shared machine they measure the load.
# BENCH_ACCEPT=1 records a rise made on purpose.
bench-gate: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quorlex_ratios quorlex_bare_parse quorlex-sidecar
	@scripts/bench-ratios $(if $(BENCH_ACCEPT),--accept) $(BUILD)/bench/quorlex_ratios

# The Windows x86-64 console program, cross-built with mingw-w64 (the tools
# and a static libcurl and mimalloc are installed and cached on first use), and every suite
# run against it under Wine.
WIN_BUILD ?= build-win
windows: deps
	@prefixes=$$(scripts/install-windows-deps | tail -n 2) && \
	  cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DQUORLEX_BENCH=OFF -DQUORLEX_CURL_PREFIX="$$(echo "$$prefixes" | sed -n 1p)" \
	    -DQUORLEX_MIMALLOC_PREFIX="$$(echo "$$prefixes" | sed -n 2p)" >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS) --target quorlex-sidecar
	@echo "built $(WIN_BUILD)/quorlex-sidecar.exe"

windows-test: windows
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	@scripts/wine-ctest $(WIN_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(WIN_BUILD) build-fuzz
