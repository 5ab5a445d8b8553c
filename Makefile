# Set-up and everyday commands. Every target installs what is missing first.
#   make run        build and start the editor
#   make test       build and run every test (offscreen, then on a real X server)
#   make asan       the whole test suite under AddressSanitizer and UBSan
#   make fuzz       each libFuzzer target for FUZZ_SECONDS (default 60)
#   make bench      the benchmarks (release build)
#   make screenshot docs/screenshot.png and docs/screenshot-en.png: the editor showing a generated
#                   sprite, in Japanese and in English
#   make format-check  every C++ file follows .clang-format
#   make windows    tessel-cli.exe and the tests for 64-bit Windows (build-windows/, MinGW-w64)
#   make windows-test  the Windows tests and a round trip against the Linux build, under Wine

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# CI treats warnings as errors.
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_COMMON = -G Ninja -DTESSEL_WERROR=$(WERROR)

export XDG_RUNTIME_DIR ?= /tmp/tessel-runtime-$(shell id -u)

.PHONY: deps configure build run test asan fuzz bench screenshot install format-check clean \
  windows windows-test

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B build $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build build -j $(JOBS)

run: build
	@mkdir -p -m 0700 $(XDG_RUNTIME_DIR)
	./build/shell/tessel

test: build
	@mkdir -p -m 0700 $(XDG_RUNTIME_DIR)
	cd build && ctest --output-on-failure -j $(JOBS)
	@if [ -x scripts/x11-tests.sh ]; then scripts/x11-tests.sh build; fi

asan: deps
	cmake -S . -B build-asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	@mkdir -p -m 0700 $(XDG_RUNTIME_DIR)
	cd build-asan && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  ctest --output-on-failure -j $(JOBS)

fuzz: deps
	cmake -S . -B build-fuzz $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DTESSEL_BUILD_FUZZ=ON \
	  -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_SHELL=OFF -DTESSEL_BUILD_CLI=OFF
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build-release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON \
	  -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_SHELL=OFF
	cmake --build build-release -j $(JOBS)
	@for b in build-release/bench/bench_*; do [ -x "$$b" ] && { echo "== $$b"; "$$b"; } ; done

screenshot: build
	scripts/screenshot.sh build docs/screenshot.png ja
	scripts/screenshot.sh build docs/screenshot-en.png en

install: build
	cmake --install build

# Fails when a C++ file does not follow .clang-format.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Cross-built with Debian's MinGW-w64; libspng, giflib and GoogleTest are built from Debian's
# source packages into build-windows/deps on the first run. No Qt for Windows here: no editor.
windows:
	@scripts/install-deps.sh windows
	cmake -S . -B build-windows $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DTESSEL_BUILD_SHELL=OFF
	cmake --build build-windows -j $(JOBS)

windows-test: windows build
	JOBS=$(JOBS) scripts/windows-tests.sh build-windows build

clean:
	rm -rf build build-asan build-fuzz build-release build-windows
