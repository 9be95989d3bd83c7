# Kestrel's front door. `make demo` runs the main job, `make test` runs every suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps configure build demo test bench install package clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Opens Kestrel on a freshly written sample card; without a display, lists the card instead.
demo: build
	@rm -rf $(BUILD)/demo-card
	@$(BUILD)/tools/make-sample-card $(BUILD)/demo-card
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/app/kestrel $(BUILD)/demo-card; \
	else \
	  echo "make demo: no display (DISPLAY and WAYLAND_DISPLAY are unset), so here is the card as Kestrel lists it:"; \
	  $(BUILD)/tools/kestrel-probe scan $(BUILD)/demo-card; \
	fi

# The tests and benchmarks also need the X server, the validators and the peers they compare with.
test: build
	@scripts/install-deps --tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/install-deps --tests
	@bench/run $(BUILD)

# make install [PREFIX=/usr/local] [DESTDIR=staging folder]
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, written to $(BUILD)/kestrel_<version>_<arch>.deb.
package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	@rm -rf $(BUILD)
