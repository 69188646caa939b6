# Quarv: one command per job. The real build lives in CMake; this file only
# chains installing, configuring, building and running.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench fuzz sanitize tsan format clean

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

# The libFuzzer harnesses of the file readers (fuzz/), built with clang and
# the sanitizers in their own directory, then each run for FUZZ_SECONDS in
# turn, one at a time. The seeds in fuzz/corpus stay as they are: what a run
# learns goes to $(FUZZ_DIR)/corpus, a crashing input to $(FUZZ_DIR)/artifacts.
# Keep a fixed crash in fuzz/reproducers/<reader>/; the tests replay it. A
# dictionary fuzz/<reader>.dict, when there is one, is given to its harness,
# and so are the libFuzzer options of fuzz/<reader>.options (a larger
# -max_len where the reader's bound allows it: the faults of value bombs
# need inputs of megabytes).
#   make fuzz FUZZ_SECONDS=1800 FUZZERS="dxf svg"
# FUZZ_FLAGS passes more libFuzzer options. The readers of the preference,
# shortcut and tutorial files go through Qt's file caches, whose growth
# makes libFuzzer run a full leak scan after most inputs (the shortcut
# harness ran 18 inputs a second with it, 72 without, on a busy machine):
# FUZZ_FLAGS=-detect_leaks=0 trades the leak check for speed on those.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_FLAGS ?=
FUZZERS ?= dxf svg project bank tutorials calibration preferences shortcuts
SANITIZER_SUPPRESSIONS := $(CURDIR)/tests/sanitizers
# Qt WebEngine (Chromium, built without the sanitizers) frees some of its
# objects with a sized delete of another size when the 3D foam page closes;
# that check is off. In our own code the compiler's -Wdelete-non-virtual-dtor
# (part of -Wall, an error here) guards the same mistake.
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:new_delete_type_mismatch=0
export LSAN_OPTIONS ?= suppressions=$(SANITIZER_SUPPRESSIONS)/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1:suppressions=$(SANITIZER_SUPPRESSIONS)/ubsan.supp

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DQUARV_BUILD_FUZZ=ON > /dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target quarv_fuzzers
	@set -e; for f in $(FUZZERS); do \
	  echo "== $$f: $(FUZZ_SECONDS) s"; \
	  mkdir -p $(FUZZ_DIR)/corpus/$$f $(FUZZ_DIR)/artifacts/$$f; \
	  seeds="fuzz/corpus/$$f"; \
	  if [ -d fuzz/reproducers/$$f ]; then seeds="$$seeds fuzz/reproducers/$$f"; fi; \
	  dict=""; if [ -f fuzz/$$f.dict ]; then dict="-dict=fuzz/$$f.dict"; fi; \
	  options=""; if [ -f fuzz/$$f.options ]; then options="$$(cat fuzz/$$f.options)"; fi; \
	  QT_QPA_PLATFORM=offscreen $(FUZZ_DIR)/fuzz/$${f}_fuzzer -max_total_time=$(FUZZ_SECONDS) \
	    -timeout=20 -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/artifacts/$$f/ $$dict $$options $(FUZZ_FLAGS) \
	    $(FUZZ_DIR)/corpus/$$f $$seeds; \
	done

# The whole test suite built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in its own directory, then run. What is
# suppressed, and why, is written in tests/sanitizers/.
SANITIZE_DIR ?= build-sanitize

sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -G Ninja -DQUARV_SANITIZE=ON > /dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The test suite built with clang and ThreadSanitizer in its own directory;
# the tests of the work that runs off the interface thread (the board's
# painter and scene cache, the thread pool's jobs, the shapes' outlines,
# the planning and its progress) run under it, a report failing the test
# it comes from. Qt is built without it: what is suppressed, each entry
# wholly inside Qt and said why, is in tests/sanitizers/tsan.supp, and Qt's
# unnamed frames are named by library and offset (llvm-symbolizer-qt). The
# whole suite is not run (see README.md): clang 14's ThreadSanitizer stops
# in the tests that start a program through QProcess, and the threads of
# Qt Concurrent, OpenCV and Qt WebEngine, which it does not see into, give
# reports it cannot tell from real races.
#   make tsan TSAN_TESTS='ParallelJobs|ScreenOutline'
TSAN_DIR ?= build-tsan
TSAN_TESTS ?= BoardPainter[A-Za-z]*|BoardSceneCache[A-Za-z]*|ScreenOutline|KeptCoverage|KeptLabelText|ParallelJobs|PlanningProgress|PlanningBudget|ClearanceClipping|ToolpathPlanner|JobThatPlans|TextItem|TrueTypeFont|TextFontLibraryTest

tsan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(TSAN_DIR) -G Ninja -DQUARV_TSAN=ON > /dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target quarv_tests
	cd $(TSAN_DIR) && QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(SANITIZER_SUPPRESSIONS)/tsan.supp \
	    external_symbolizer_path=$(SANITIZER_SUPPRESSIONS)/llvm-symbolizer-qt" \
	  ctest --output-on-failure -j $(JOBS) -R '^($(TSAN_TESTS))\.'

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
