# The two commands of the README, and the rest of the everyday ones.
#   make run    install what is missing, build, start the stand-in camera and the viewer
#               (make run CAMERA=usb: an emulated USB camera instead)
#   make test   install what is missing, build, run every test (and the core tests under sanitizers)
#   make bench  build in release mode and run the benchmarks
#   make install       install under PREFIX (default /usr/local) as a desktop program
#   make uninstall     remove what make install installed
#   make package       build the Debian package (build-package/zuva_*.deb), for the camera at 192.168.1.1
#   make package-test  install that package into a throw-away Debian 12 root and start it there
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
# The Debian package is built on its own, for the WiFi camera's own address.
PACKAGE_BUILD ?= build-package
PACKAGE_CAMERA_ADDRESS ?= 192.168.1.1
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
CAMERA     ?= wifi
# ccache (when installed) keys objects by paths relative to the checkout, so
# that another clone or worktree of the project reuses what one compiled.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: deps build run test test-asan bench install uninstall package package-test format clean

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVA_WERROR=ON $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run.sh $(BUILD) $(CAMERA)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan

# The core tests once more, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer. The build compiles every target, the windows
# and the benchmarks too, so that clang's thread-safety analysis (an error
# there) checks the lock rules of the whole program. It runs the unit tests,
# which need no Qt Widgets. A folder configured before the windows were in it is
# configured anew.
test-asan: deps
	[ -f $(ASAN_BUILD)/build.ninja ] && ! grep -q '^ZUVA_UNIT_ONLY:BOOL=ON' $(ASAN_BUILD)/CMakeCache.txt || \
	    CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja \
	    -DCMAKE_BUILD_TYPE=Debug -DZUVA_WERROR=ON -DZUVA_SANITIZE=ON -DZUVA_UNIT_ONLY=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -L unit

bench: deps
	[ -f $(BENCH_BUILD)/build.ninja ] || cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	python3 bench/report.py $(BENCH_BUILD)/bench

# cmake --install writes its manifest anew each time (a test's install into
# a temporary folder too): the files make install put anywhere are gathered
# in a list of their own, which make uninstall empties.
INSTALLED = $(BUILD)/installed_files.txt

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	{ cat $(BUILD)/install_manifest.txt; echo; cat $(wildcard $(INSTALLED)) /dev/null; } | sed '/^$$/d' | sort -u \
	    >$(INSTALLED).new
	mv $(INSTALLED).new $(INSTALLED)

uninstall:
	scripts/uninstall.sh $(INSTALLED)

# Builds made by `make build` look for the WiFi camera on 127.0.0.1 (the
# stand-in camera's); the package for users looks where the camera is.
package: deps
	[ -f $(PACKAGE_BUILD)/build.ninja ] || cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	    -DZUVA_BUILD_TESTS=OFF -DZUVA_BUILD_BENCH=OFF -DZUVA_CAMERA_ADDRESS=$(PACKAGE_CAMERA_ADDRESS) $(CMAKE_ARGS)
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# Slow (it bootstraps a Debian 12 root from the package archive), so not part
# of `make test`.
package-test: package
	scripts/package-test.sh $(PACKAGE_BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD)
