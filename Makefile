# make        builds both targets and stages build/run/ (installs nothing)
# make run    installs what is missing, builds, speaks the voice clips into
#             build/run/mp3 when they are missing and opens the emulator window
# make test   installs what is missing, builds and runs every test, then the
#             unit, simulator and fuzz-corpus tests again in a sanitizer build
# make fresh-check  runs make test inside a clean Debian 12 root made by
#             mmdebstrap (scripts/fresh-check), proving scripts/setup installs
#             everything the build, the run and the tests need
# make fuzz   builds the fuzz targets with clang and libFuzzer and runs each for
#             FUZZ_TIME seconds (FUZZ_TARGETS=model picks some); new inputs go
#             to build-fuzz/corpus/, crashing ones to build-fuzz/crashes/
# make bench  builds the default build and prints the performance figures:
#             mixer and redraw instructions (callgrind), korax-sim speed and
#             korax-emu's idle system calls and CPU under Xvfb
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS ?= $(patsubst tests/fuzz/%_fuzz.cpp,%,$(wildcard tests/fuzz/*_fuzz.cpp))
NPROC := $(shell nproc)
JOBS ?= $(shell [ $(NPROC) -gt 8 ] && echo 8 || echo $(NPROC))

.PHONY: all setup voice run test sanitize fresh-check fuzz bench clean
# The steps of run and test depend on each other in order (packages before
# the build, the build before the run), also under make -j.
.NOTPARALLEL:

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORAX_WINDOW=ON
	cmake --build $(BUILD) -j $(JOBS)

setup:
	./scripts/setup

voice:
	@ls $(BUILD)/run/mp3/*.mp3 >/dev/null 2>&1 || ./tools/mkvoice.py --mp3 $(BUILD)/run/mp3

run: setup all voice
	cd $(BUILD)/run && ../korax-emu

test: setup all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) sanitize

# AddressSanitizer and UndefinedBehaviorSanitizer over the unit, simulator and
# fuzz-corpus tests (the window target is left out: its tests measure the real
# tick).
sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORAX_SANITIZE=ON -DKORAX_WINDOW=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) -L 'unit|sim|fuzz' --output-on-failure -j $(JOBS)

fresh-check:
	./scripts/fresh-check

# Paths handed to the fuzzers are absolute: the targets change directory.
fuzz:
	./scripts/setup fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORAX_FUZZ=ON -DKORAX_WINDOW=OFF
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)
	@mkdir -p $(FUZZ_BUILD)/crashes
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	    $(FUZZ_BUILD)/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_TIME) -timeout=10 \
	        -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/crashes/$$t- \
	        $(CURDIR)/$(FUZZ_BUILD)/corpus/$$t $(CURDIR)/tests/fuzz/corpus/$$t || exit 1; \
	done

bench: setup all
	./scripts/setup bench
	./bench/figures $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
