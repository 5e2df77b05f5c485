# The front door. `make run` builds and starts the invitation; `make test`
# installs what the tests need and runs them all.
BUILD    ?= build
PREFIX   ?= /usr/local
DESTDIR  ?=
CMAKE    ?= cmake
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

.PHONY: all build run test check deps install pictures bench fuzz run-dos clean

all: build

$(BUILD)/CMakeCache.txt:
	$(CONFIGURE) -DINVITE_TESTS=OFF

build: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/invite

# Starts the DOS build in DOSBox, in a window; DOSBox closes when it ends.
run-dos: build
	@command -v dosbox >/dev/null || { echo "run-dos needs DOSBox (apt-get install dosbox)" >&2; exit 1; }
	dosbox $(BUILD)/dos/INVITE.COM -exit

# Installs the Debian packages the tests need (as root), then builds and runs
# every test.
deps:
	tools/need-packages tools/test-packages.txt

test: deps
	$(CONFIGURE) -DINVITE_TESTS=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900

# The quick tests, in a build of their own: the presenter against the
# recording console, the screens in libvterm, the key decoder and the driver
# colours, the facts and the screen table sizes. Needs only the compiler,
# GoogleTest, libvterm and python3.
check:
	$(CMAKE) -S . -B $(BUILD)/check -DINVITE_TESTS=ON -DINVITE_QUICK_CHECK=ON -DINVITE_DOS=OFF -DINVITE_WINDOWS=OFF $(CMAKE_FLAGS)
	$(CMAKE) --build $(BUILD)/check -j $(JOBS)
	cd $(BUILD)/check && ctest --output-on-failure -j $(JOBS) --timeout 300

# Measures the interlude's stream and the cost of a whole run (bench/).
bench:
	tools/need-packages tools/test-packages.txt tools/bench-packages.txt
	$(CONFIGURE)
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target bench

# The key decoder fuzzer without end (Ctrl-C stops it). What it finds is kept
# in $(BUILD)/tests/fuzz-work and read again next time.
fuzz: deps
	$(CONFIGURE) -DINVITE_TESTS=ON
	$(CMAKE) --build $(BUILD) --target key_decoder_fuzz
	tests/fuzz/run-fuzzer $(BUILD)/tests/key_decoder_fuzz tests/fuzz/corpus $(BUILD)/tests/fuzz-work

# Pictures of the five screens for the README, drawn by ansilove from the
# program's own redirected output; the .ANS files stay in the build folder.
pictures: build
	tools/need-packages tools/picture-packages.txt
	tools/make-pictures $(BUILD)/invite docs $(BUILD)/pictures

install: build
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD) --prefix $(PREFIX) --strip

clean:
	rm -rf $(BUILD)
