# Vistrel: `make run` and `make test` are the whole set-up on a fresh Debian 12 machine.
.PHONY: all deps deps-bench build test test-normal test-sanitize bench fuzz run samples clean

BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CTEST_ARGS ?=
FUZZ_SECONDS ?= 60

all: build

deps:
	@scripts/install-deps

# The benchmarks' peer programs as well; only `make bench` needs them.
deps-bench:
	@scripts/install-deps --bench

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The normal build runs every test; the sanitizer build runs the display-free ones.
test: test-normal test-sanitize

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTREL_HEADLESS=ON \
	    -DVISTREL_SANITIZE=ON

test-sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS) -L unit $(CTEST_ARGS)

$(BENCH_BUILD)/build.ninja: | deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTREL_BENCH=ON \
	    -DVISTREL_TESTS=OFF

bench: deps-bench $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench

$(FUZZ_BUILD)/build.ninja: | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DVISTREL_FUZZ=ON -DVISTREL_HEADLESS=ON -DVISTREL_TESTS=OFF

# Builds the fuzz targets and runs each for FUZZ_SECONDS.
fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	    [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$(basename $$f); \
	    echo "== $$f"; \
	    "$$f" -max_total_time=$(FUZZ_SECONDS) $(FUZZ_BUILD)/corpus/$$(basename $$f) fuzz/seeds/$$(basename $$f) || exit 1; \
	done

# A folder of their own: $(BUILD)/samples is where CMake builds the samples program.
SAMPLES := $(BUILD)/sample-pictures
COMPRESSIONS := none dxt1 dxt3 dxt5

# The sample pictures, and each converted into a texture file in every compression.
samples: build
	$(BUILD)/bin/vistrel-samples $(SAMPLES)
	@for c in $(COMPRESSIONS); do \
	    mkdir -p $(SAMPLES)/$$c; \
	    $(BUILD)/bin/vistrel-convert -y -o $(SAMPLES)/$$c --pixel-format R8G8B8A8 \
	        --compression $$c --mips full $(SAMPLES)/*.bmp $(SAMPLES)/*.tga || exit 1; \
	done

VISTREL    := $(abspath $(BUILD))/bin/vistrel
RUN_FILE   := $(abspath $(SAMPLES))/scene.bmp
SCREENSHOT := $(abspath $(BUILD))/vistrel-screenshot.png

# Starts the window on the sample pictures. Without a display the window runs for a few
# seconds on a virtual X display and leaves a screenshot of itself.
run: samples
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    cd $(SAMPLES) && $(VISTREL) $(RUN_FILE); \
	else \
	    echo "make run: no display; Vistrel runs on a virtual X display for a few seconds"; \
	    cd $(SAMPLES) && QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
	        $(VISTREL) --screenshot $(SCREENSHOT) $(RUN_FILE); \
	fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
