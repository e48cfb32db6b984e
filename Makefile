# The two commands of the README: `make demo` (build, install, render the demo) and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all bootstrap configure build install demo test test-native test-web ui bench bench-peers bench-editor clean host-check race-check

all: build

bootstrap:
	@tools/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Installs the VST3 where Linux hosts look for it.
install: build
	@mkdir -p $(HOME)/.vst3
	@rm -rf $(HOME)/.vst3/Tavrin.vst3
	@cp -r $(BUILD)/Tavrin_artefacts/Release/VST3/Tavrin.vst3 $(HOME)/.vst3/
	@echo "installed $(HOME)/.vst3/Tavrin.vst3"

# The built-in sung demo phrase through the installed VST3: "Saturday Night Special", then four
# contrasting shows. The WAVs land in $(DEMO_OUT).
DEMO_OUT ?= demo
DEMO_SHOWS ?= 8:sunday-choir 15:brass-stabs 40:glass-choir 50:sub-octave
RENDER = $(BUILD)/tavrin-render --plugin $(HOME)/.vst3/Tavrin.vst3

demo: install
	@mkdir -p $(DEMO_OUT)
	@$(RENDER) --preset 2 -o $(DEMO_OUT)/tavrin-demo-saturday-night-special.wav
	@for show in $(DEMO_SHOWS); do \
	    $(RENDER) --preset $${show%%:*} -o $(DEMO_OUT)/tavrin-demo-$${show#*:}.wav >/dev/null || exit 1; \
	    echo "wrote $(DEMO_OUT)/tavrin-demo-$${show#*:}.wav"; \
	done

test: build
	@$(MAKE) --no-print-directory test-native test-web

test-native:
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-web:
	@if [ -f package.json ]; then npm test; fi

ui: bootstrap
	@npm run ui

# Tavrin in Debian's Ardour 7 (not part of `make test`: it needs the ardour package, which it does
# not install, and Ardour's headless export is itself flaky). See tools/host-check/host-check.sh.
host-check: build
	@tools/host-check/host-check.sh $(BUILD)

# The benchmarks are not part of the default build; each of these builds its own.
bench: configure
	@cmake --build $(BUILD) --target tavrin-bench
	@$(BUILD)/tavrin-bench

# Six singers side by side with six Rubber Band and six SoundTouch shifters (BENCH_ARGS="--rounds 5").
bench-peers: configure
	@cmake --build $(BUILD) --target tavrin-peer-bench
	@$(BUILD)/tavrin-peer-bench $(BENCH_ARGS)

# The editor's web-engine cost over 30 s idle and 30 s with audio running, in its own Xvfb.
# Extra options through BENCH_ARGS, e.g. BENCH_ARGS="--seconds 10 --json"; BENCH_ARGS="--all --seconds 3"
# runs every show (idle and ticking) into one table with the time to a usable page.
bench-editor: configure
	@cmake --build $(BUILD) --target tavrin-webengine-bench
	@xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp -noreset" $(BUILD)/tavrin-webengine-bench $(BENCH_ARGS)

# The shell-state race test under ThreadSanitizer, in its own build tree (not part of `make test`;
# see tools/race/race-check.sh).
TSAN_BUILD ?= build-tsan
race-check: bootstrap
	@tools/race/race-check.sh $(TSAN_BUILD)

clean:
	@rm -rf $(BUILD)
