# Two commands for a fresh Debian machine: `make run` and `make test`. Both install what is missing.
.PHONY: all deps app-deps test-deps build app run test test-dev asan-build test-asan fuzz-build test-fuzz package bench monkey screenshot format check-format lint clean

# What the program needs to build and to run: `make run` installs these alone.
APP_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev \
                libgl-dev libglu1-mesa-dev libxcb1-dev nlohmann-json3-dev zlib1g-dev libdeflate-dev \
                qt6-translations-l10n qt6-wayland fonts-dejavu-core
# What the tests and the benchmarks add: `make test` installs these too.
TEST_PACKAGES := xvfb xauth x11-utils googletest libgtest-dev libbenchmark-dev libassimp-dev lib3mf-dev \
                 desktop-file-utils appstream dpkg-dev dbus-x11 at-spi2-core python3-pyatspi weston orca \
                 python3-jsonschema clang libclang-rt-14-dev shared-mime-info
DEB_PACKAGES := $(APP_PACKAGES) $(TEST_PACKAGES)
# Tools only some targets use, installed by those targets.
SCREENSHOT_PACKAGES := imagemagick
FORMAT_PACKAGES := clang-format
LINT_PACKAGES := clang-tidy
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
XVFB := tests/own_display.sh
JOBS ?= $(shell nproc)

all: build

# Installs only those of the Debian packages $(1) that are not there yet; quiet and idempotent.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

app-deps:
	$(call install_missing,$(APP_PACKAGES))

# Test tools from npm, pinned, into build/tools (never system-wide). Node.js and npm come with the
# machine; Debian's npm conflicts with that Node.js, so it is not installed here.
GLTF_VALIDATOR_VERSION := 2.0.0-dev.3.10
TOOLS := build/tools
test-deps: deps
	@if ! grep -qs '"version": "$(GLTF_VALIDATOR_VERSION)"' $(TOOLS)/node_modules/gltf-validator/package.json; then \
	  command -v npm >/dev/null || { echo "make test: the glTF validator needs Node.js and npm"; exit 1; }; \
	  echo "Installing: gltf-validator $(GLTF_VALIDATOR_VERSION) into $(TOOLS)"; \
	  mkdir -p $(TOOLS) && npm install --prefix $(TOOLS) --no-audit --no-fund --no-save --silent \
	    gltf-validator@$(GLTF_VALIDATOR_VERSION); \
	fi

build: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

# The program alone (no tests, no benchmarks) in build/app.
app: app-deps
	cmake --preset app >/dev/null
	cmake --build --preset app -j $(JOBS) --target demo_gl

# Says first, before anything is installed or built, when there is no display to show the window on.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it from a desktop session."; \
	  exit 1; fi
	@$(MAKE) --no-print-directory app
	./build/app/demo_gl

# Each step's time is kept in build/test-times and printed at the end, whether the run passed or not.
TIMES := build/test-times
test:
	@mkdir -p build && rm -f $(TIMES)
	@status=0; for step in test-deps build test-dev asan-build test-asan fuzz-build test-fuzz; do \
	  start=$$(date +%s); \
	  $(MAKE) --no-print-directory $$step || status=$$?; \
	  echo "$$step: $$(( $$(date +%s) - start )) s$$( [ $$status = 0 ] || echo ', failed')" >> $(TIMES); \
	  [ $$status = 0 ] || break; \
	done; \
	echo; echo "make test, the time of each step:"; sed 's/^/  /' $(TIMES); exit $$status

# Every test that needs a display starts an X server of its own (tests/own_display.sh), so all of
# them share the processors.
test-dev: build test-deps
	ctest --preset dev -j $(JOBS)

# The leak check keeps no record of the blocks of thread-local storage that libraries loaded at run
# time (Mesa's driver, Qt's plugins) hand out: the sanitizer runtime of GCC 12 at times keeps a
# stale one for the main thread, and its check at exit then reads an address that was never mapped
# and fails a run whose tests all passed. The main thread's stack, its static thread-local storage
# and the heap are scanned as before.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

asan-build: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

test-asan: asan-build test-deps
	$(SANITIZER_ENV) ctest --preset asan -j $(JOBS)

# The scene file reader under libFuzzer: the seed corpus replayed, then FUZZ_SECONDS of fuzzing
# from it, one fuzzing process on each processor. What the run finds is kept in build/fuzz (new
# inputs in corpus/, a crash in crashes/).
FUZZ_SECONDS ?= 20
FUZZ := ./build/fuzz/tests/fuzz/scene_fuzz
fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target scene_fuzz

test-fuzz: fuzz-build
	$(FUZZ) -runs=0 tests/fuzz/corpus
	mkdir -p build/fuzz/corpus build/fuzz/crashes
	$(FUZZ) -fork=$(JOBS) -ignore_ooms=0 -ignore_timeouts=0 -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
	  -dict=tests/fuzz/scene.dict -artifact_prefix=build/fuzz/crashes/ -print_final_stats=1 \
	  build/fuzz/corpus tests/fuzz/corpus

# The Debian package of the release build: build/release/demo-gl_<version>_<arch>.deb
package: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target demo_gl
	cd build/release && cpack

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target demo_bench demo_gl
	$(XVFB) ./build/release/bench/demo_bench

monkey: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target gui_tests
	$(SANITIZER_ENV) $(if $(SEED),DEMO_MONKEY_SEED=$(SEED)) $(if $(ACTIONS),DEMO_MONKEY_ACTIONS=$(ACTIONS)) \
	$(XVFB) ./build/asan/tests/gui_tests --gtest_filter='Monkey.*'

screenshot: build
	$(call install_missing,$(SCREENSHOT_PACKAGES))
	scripts/screenshot.sh docs/screenshot.png

# Every tracked C++ file in the one format of .clang-format: format rewrites, check-format only says.
format:
	$(call install_missing,$(FORMAT_PACKAGES))
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

check-format:
	$(call install_missing,$(FORMAT_PACKAGES))
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# clang-tidy with .clang-tidy over the program's sources, on the dev build's compile commands.
lint: build
	$(call install_missing,$(LINT_PACKAGES))
	git ls-files -z 'src/*.cpp' | xargs -0 -n 4 -P $(JOBS) clang-tidy -p build/dev --quiet --warnings-as-errors='*'

clean:
	rm -rf build
