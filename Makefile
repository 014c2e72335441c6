# SPDX-FileCopyrightText: 2026 The detcalc developers
# SPDX-License-Identifier: GPL-3.0-or-later
# make build   — install what is missing, build the programs and libraries
# make run     — install what is missing, build the window alone, open it
# make test    — install what is missing, build with the tests, run the whole
#                suite (a normal build, then an AddressSanitizer + UBSan build)
# make install — install the Release build under PREFIX (default /usr/local)
# make uninstall — remove from PREFIX what make install put there
# make package — the Debian package of the Release build
# make clean   — remove every build folder
JOBS   ?= $(shell nproc)
BUILD  ?= build
ASAN   ?= build-asan
BENCH  ?= build-bench
CMAKE_FLAGS ?=
FUZZ   ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_TARGETS := read_integer line_count open_execute c_api
PREFIX := /usr/local

.PHONY: all deps configure build run test test-release test-asan bench fuzz clean package \
        install uninstall

all: build

deps:
	@bash scripts/deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the window and what it links: no tests, no companion.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target detcalc
	./$(BUILD)/bin/detcalc

test: test-release test-asan

# The test and replay programs are no part of a plain build: detcalc_tests
# builds them.
test-release: build
	cmake --build $(BUILD) -j $(JOBS) --target detcalc_tests
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DDETCALC_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN) -j $(JOBS)
	cmake --build $(ASAN) -j $(JOBS) --target detcalc_tests
	cd $(ASAN) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --timeout 900 -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DDETCALC_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH) -j $(JOBS)
	bash bench/run.sh $(BENCH)

# Each libFuzzer target for FUZZ_SECONDS, starting from the seed corpus in
# tests/fuzz/corpus/<target>; what it learns goes to $(FUZZ)/corpus, a crash
# to $(FUZZ)/artifacts. clang builds the whole tree with coverage and sanitizers.
fuzz: configure
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DDETCALC_FUZZ=ON -DDETCALC_BUILD_UI=OFF \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" $(CMAKE_FLAGS)
	cmake --build $(FUZZ) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ)/corpus/$$t $(FUZZ)/artifacts/$$t || exit 1; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ)/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ)/artifacts/$$t/ $(FUZZ)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done
	@echo "== the Python module's input conversion for $(FUZZ_SECONDS) s"
	cmake --build $(BUILD) -j $(JOBS) --target detcalc_python
	@end=$$(( $$(date +%s) + $(FUZZ_SECONDS) )); while [ $$(date +%s) -lt $$end ]; do \
	  (cd $(BUILD) && DETCALC_FUZZ_EXAMPLES=2000 PYTHONPATH=python /usr/bin/python3 -m pytest -q \
	    -p no:cacheprovider $(CURDIR)/tests/python/test_input_fuzz.py) || exit 1; \
	done

# The Debian package of the Release build: $(BUILD)/detcalc_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

# cmake --install, which keeps in PREFIX/share/doc/detcalc/ the list of the
# files it wrote and of the folders it created: make uninstall removes
# exactly those files, and those folders once empty.
install: build
	bash packaging/install.sh install $(BUILD) "$(PREFIX)"

uninstall:
	bash packaging/install.sh uninstall "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH) $(FUZZ)
