# The front door. `make run` builds and starts the invitation; `make test`
# installs what the tests need and runs them all.
BUILD    ?= build
PREFIX   ?= /usr/local
DESTDIR  ?=
CMAKE    ?= cmake
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

# The builds inside keep quiet about the directories they enter.
MAKEFLAGS += --no-print-directory

# The tests that need root, as the test build lists them: anyone else is
# told which of them ctest will skip and why, before the build and after the
# run.
TELL_ROOT_TESTS = tests/needs-root --tell $(BUILD)/tests/root-only-tests.txt

.PHONY: all build run test check deps install uninstall deb dist pictures bench fuzz soak run-dos run-web clean

all: build

# The program alone: a build that `make test` left with the tests in it is
# set back to build the program only (what is built stays built).
build:
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || grep -q '^INVITE_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt; then \
		echo "$(CONFIGURE) -DINVITE_TESTS=OFF"; $(CONFIGURE) -DINVITE_TESTS=OFF; fi
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/invite

# Starts the DOS build in DOSBox, in a window; DOSBox closes when it ends.
run-dos:
	@command -v dosbox >/dev/null || { echo "run-dos needs DOSBox (apt-get install dosbox)" >&2; exit 1; }
	@[ -n "$${DISPLAY:-}" ] || { echo "run-dos opens DOSBox in a window, and there is no display here (DISPLAY is not set)" >&2; exit 1; }
	@$(MAKE) build
	dosbox $(BUILD)/dos/INVITE.COM -exit

# Serves build/web/ (the page, invite.html) on the loopback only.
WEB_PORT ?= 8000
run-web: build
	@test -f $(BUILD)/web/invite.html || { echo "run-web: $(BUILD)/web/invite.html was not built (see the build's notice)" >&2; exit 1; }
	@echo "Serving $(BUILD)/web/ at http://127.0.0.1:$(WEB_PORT)/invite.html (Ctrl-C stops)"
	python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)/web $(WEB_PORT)

# Installs the Debian packages the tests need (as root), then builds and runs
# every test. tools/leave-nothing gives the tests a temporary folder of their
# own and fails naming any process or file they leave (and removes it).
deps:
	tools/need-packages tools/check-packages.txt tools/test-packages.txt tools/web-packages.txt tools/picture-packages.txt tools/package-packages.txt
	command -v npm >/dev/null || echo npm | tools/need-packages /dev/stdin

test: deps
	$(CONFIGURE) -DINVITE_TESTS=ON
	@$(TELL_ROOT_TESTS)
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && $(CURDIR)/tools/leave-nothing ctest --output-on-failure -j $(JOBS) --timeout 900; status=$$?; cd $(CURDIR); \
		$(TELL_ROOT_TESTS); exit $$status

# The quick tests, in a build of their own: the presenter against the
# recording console, the screens in libvterm, the key decoder, the ANSI
# driver and the facts. Needs only the packages in tools/check-packages.txt
# (the compiler, CMake, GoogleTest, libvterm, pkg-config, python3), and
# names those missing.
check:
	@tools/need-packages --name-only tools/check-packages.txt
	$(CMAKE) -S . -B $(BUILD)/check -DINVITE_TESTS=ON -DINVITE_QUICK_CHECK=ON -DINVITE_DOS=OFF -DINVITE_WINDOWS=OFF -DINVITE_WEB=OFF $(CMAKE_FLAGS)
	$(CMAKE) --build $(BUILD)/check -j $(JOBS)
	cd $(BUILD)/check && $(CURDIR)/tools/leave-nothing ctest --output-on-failure -j $(JOBS) --timeout 300

# The terminal layer's fault injection with fresh seeds, round after round,
# for SECONDS seconds; each round prints its seed, and a failing one is run
# again with tests/posix/abuse/fault_injection.py BINARY --seed SEED.
SECONDS ?= 600
soak: build
	tools/leave-nothing python3 tests/posix/abuse/fault_injection.py $(BUILD)/invite --soak $(SECONDS)

# Measures the interlude's stream and the cost of a whole run (bench/). Run
# by a normal user, it names the packages missing and goes on: each part
# skips, saying why, what it cannot run (a terminal emulator not installed,
# what needs root).
BENCH_PACKAGES = tools/check-packages.txt tools/test-packages.txt tools/bench-packages.txt tools/web-packages.txt
bench:
	@if [ "$$(id -u)" -eq 0 ]; then tools/need-packages $(BENCH_PACKAGES); \
	else tools/need-packages --name-only $(BENCH_PACKAGES) || echo "make bench: going on without them"; fi
	$(CONFIGURE)
	tools/leave-nothing $(CMAKE) --build $(BUILD) -j $(JOBS) --target bench
	tools/leave-nothing $(CMAKE) --build $(BUILD) --target bench-web
	tools/leave-nothing $(CMAKE) --build $(BUILD) --target bench-web-idle

# The key decoder fuzzer without end (Ctrl-C stops it). What it finds is kept
# in $(BUILD)/tests/fuzz-work and read again next time.
fuzz: deps
	$(CONFIGURE) -DINVITE_TESTS=ON
	$(CMAKE) --build $(BUILD) --target key_decoder_fuzz
	tests/fuzz/run-fuzzer $(BUILD)/tests/key_decoder_fuzz tests/fuzz/corpus $(BUILD)/tests/fuzz-work

# Pictures of the five screens for the README, drawn by ansilove from the
# program's own redirected output (the .ANS files stay in the build folder),
# screen 1 as a Latin-1 terminal shows it, and the web page's screens,
# screenshots of the page in headless Chromium.
pictures: build
	tools/need-packages tools/picture-packages.txt tools/web-packages.txt
	tools/leave-nothing tools/make-pictures $(BUILD)/invite docs $(BUILD)/pictures
	tools/leave-nothing tools/make-latin1-picture $(BUILD)/invite docs/latin1-screen-1.png 1
	tools/leave-nothing tools/make-web-pictures $(BUILD)/web/invite.html docs

install: build
	DESTDIR=$(DESTDIR) $(CMAKE) --install $(BUILD) --prefix $(PREFIX) --strip

# Takes away what `make install` puts under the same PREFIX and DESTDIR.
uninstall: build
	DESTDIR=$(DESTDIR) CMAKE=$(CMAKE) tools/uninstall $(BUILD) $(PREFIX)

# The Debian packages, built by dpkg-buildpackage from the last commit and
# checked by lintian, into $(BUILD)/deb; as root it first installs the tools
# (tools/package-packages.txt) and debian/control's Build-Depends.
deb:
	tools/need-packages tools/package-packages.txt
	tools/make-deb . $(BUILD)/deb

# The release files into $(BUILD)/dist: the source tarball of the last
# commit, INVITE.ZIP for a board's file area, their SHA256SUMS.
dist: build
	tools/make-dist --source . --version $$($(CMAKE) -P cmake/print-version.cmake) \
	    --com $(BUILD)/dos/INVITE.COM --out $(BUILD)/dist

clean:
	rm -rf $(BUILD)
