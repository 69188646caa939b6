# Quarv: one command per job. The real build lives in CMake; this file only
# chains installing, configuring, building and running.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DQUARV_BUILD_BENCH=ON > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The web engine of the 3D foam view refuses its sandbox under root; only then
# is it switched off, for this run alone (the program never does it itself).
run: build
	@if [ "$$(id -u)" -eq 0 ]; then QTWEBENGINE_DISABLE_SANDBOX=1 $(BUILD_DIR)/quarv; \
	else $(BUILD_DIR)/quarv; fi

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
