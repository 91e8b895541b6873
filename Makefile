# make        builds both targets and stages build/run/
# make run    installs what is missing, builds and starts the emulator window
# make test   installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup run test clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

setup:
	./scripts/setup

run: setup all
	cd $(BUILD)/run && ../korax-emu

test: setup all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
