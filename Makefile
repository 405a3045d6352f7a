# Thin wrapper over CMake.
#   make              build everything in build/
#   make test         install what is missing (deps), build, run every test
#   make demo         install what is missing (deps), build, pack and index the example book in scratch/
#   make install      PREFIX=/usr/local (default) DESTDIR= (staging root)
#   make package      a Debian package in build/
#   make deps         install the Debian packages the build needs, if any is missing
BUILD ?= build
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

# The goals run one after the other (deps before build); the build itself
# is parallel.
.NOTPARALLEL:
.PHONY: all build deps test demo install package clean

all: build

deps:
	@bash scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: deps build
	BUILD=$(BUILD) bash examples/demo.sh

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) scratch
