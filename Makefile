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

# The key decoder fuzzer without end (Ctrl-C stops it). What it finds is kept
# in $(BUILD)/tests/fuzz-work and read again next time.
fuzz: deps
	$(CONFIGURE) -DINVITE_TESTS=ON
	$(CMAKE) --build $(BUILD) --target key_decoder_fuzz
	tests/fuzz/run-fuzzer $(BUILD)/tests/key_decoder_fuzz tests/fuzz/corpus $(BUILD)/tests/fuzz-work

install: build
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
