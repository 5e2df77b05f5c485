# The front door. `make run` builds and starts the invitation; `make test`
# installs what the tests need and runs them all.
BUILD    ?= build
PREFIX   ?= /usr/local
DESTDIR  ?=
CMAKE    ?= cmake
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

.PHONY: all build run test deps install pictures bench fuzz run-dos clean

all: build

$(BUILD)/CMakeCache.txt:
	$(CONFIGURE) -DINVITE_TESTS=OFF

build: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/invite

# Installs the Debian packages the tests need (as root), then builds and runs
# every test.
deps:
	tools/need-packages tools/test-packages.txt

test: deps
	$(CONFIGURE) -DINVITE_TESTS=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

# Measures the interlude's stream and the cost of a whole run (bench/).
bench:
	tools/need-packages tools/test-packages.txt tools/bench-packages.txt
	$(CONFIGURE)
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target bench

install: build
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
