# make run   — install what is missing, build, open the window
# make test  — install what is missing, build, run the whole suite
#              (a normal build, then an AddressSanitizer + UBSan build)
JOBS   ?= $(shell nproc)
BUILD  ?= build
ASAN   ?= build-asan
BENCH  ?= build-bench
CMAKE_FLAGS ?=

.PHONY: all deps build run test test-release test-asan bench clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/detcalc

test: test-release test-asan

test-release: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DDETCALC_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DDETCALC_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH) -j $(JOBS)
	bash bench/run.sh $(BENCH)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH)
