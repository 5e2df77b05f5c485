# Shipping as a Unix program: the manual page renders cleanly, and
# `make install` with DESTDIR and PREFIX installs a program and page that work.
add_test(NAME manual-page
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/check-manual ${CMAKE_SOURCE_DIR}/docs/invite.1)
# Every message and exit status of every build, found in the manual page.
add_test(NAME manual-messages
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ship/manual_messages.py
          ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/docs/invite.1)
add_test(NAME install
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/check-install
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/install-root ${INVITE_VERSION})
set_tests_properties(manual-page manual-messages install PROPERTIES TIMEOUT 300)

# The pictures in docs/ are what `make pictures` makes today: the screens
# from the program's output, the Latin-1 window, the web page's screens. A
# build without the web page (the sanitizers') has no pictures to check; one
# that should have it and has not fails here.
if(INVITE_WEB AND INVITE_WEB_BUILT)
  add_test(NAME pictures
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/pictures_test.py
            --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR})
  set_tests_properties(pictures PROPERTIES TIMEOUT 900)
elseif(INVITE_WEB)
  add_test(NAME pictures COMMAND /bin/sh -c
    "echo 'The pictures test needs the web page built (see the build notice)' >&2; exit 1")
endif()

# The serving files: the door's systemd units verify with systemd-analyze,
# sshd takes the snippet.
add_test(NAME serving-files
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/check-serving
          ${CMAKE_SOURCE_DIR} $<TARGET_FILE:invite> ${CMAKE_CURRENT_BINARY_DIR}/serving-root)
set_tests_properties(serving-files PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)

# The program cross-built for arm64 and run under qemu-user: what a buildd
# of another architecture builds, the same run as this machine's.
add_test(NAME arm64
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ship/arm64_test.py
          --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --work ${CMAKE_CURRENT_BINARY_DIR}/arm64-build)
set_tests_properties(arm64 PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)

# The release files and the Debian packages: what make dist and make deb
# make, from the unpacked tarball too, the same bytes from two trees; the
# packages installed, run, served and purged in a throwaway root (as root
# only). The release test leaves its first tree's packages for the install
# test; the cleanup takes its folder away. They make builds of their own
# and take INVITE.COM from this one: a build with the sanitizers, which has
# no DOS program, runs them not again.
if(INVITE_WITH_SANITIZERS)
  return()
endif()
if(NOT TARGET invite-dos)
  add_test(NAME release COMMAND /bin/sh -c
    "echo 'The release test needs INVITE.COM built (see the build notice)' >&2; exit 1")
  return()
endif()
set(INVITE_RELEASE_WORK ${CMAKE_CURRENT_BINARY_DIR}/release-work)
add_test(NAME release
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ship/release_test.py
          --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --work ${INVITE_RELEASE_WORK}
          --version ${INVITE_VERSION})
add_test(NAME package-install
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ship/package_test.py
          --build ${CMAKE_BINARY_DIR} --debs ${INVITE_RELEASE_WORK}/a/invite-${INVITE_VERSION}/build/deb
          --work ${CMAKE_CURRENT_BINARY_DIR}/package-root --version ${INVITE_VERSION})
add_test(NAME release-cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${INVITE_RELEASE_WORK})
set_tests_properties(release PROPERTIES TIMEOUT 1800 FIXTURES_SETUP release-packages)
set_tests_properties(package-install PROPERTIES TIMEOUT 1200 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED release-packages)
invite_root_listed(package-install
  "it installs the packages in a throwaway root (a mount namespace, an overlay, chroot)" "")
set_tests_properties(release-cleanup PROPERTIES FIXTURES_CLEANUP release-packages)

# The packages on other Debian systems, as root: Debian roots made once a
# run by mmdebstrap (a fixture the tests share), one booted under
# systemd-nspawn with the packages installed, the door enabled, called,
# reinstalled over and purged; one of Debian 13 where `make deb` builds
# from the release tarball.
set(INVITE_DEBIAN_ROOTS ${CMAKE_CURRENT_BINARY_DIR}/debian-roots)
add_test(NAME debian-roots
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/make-debian-roots ${INVITE_DEBIAN_ROOTS})
add_test(NAME debian-roots-cleanup COMMAND ${CMAKE_COMMAND} -E rm -rf ${INVITE_DEBIAN_ROOTS})
add_test(NAME package-booted
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ship/booted_test.py
          --build ${CMAKE_BINARY_DIR} --debs ${INVITE_RELEASE_WORK}/a/invite-${INVITE_VERSION}/build/deb
          --root-tarball ${INVITE_DEBIAN_ROOTS}/bookworm-boot.tar --work ${CMAKE_CURRENT_BINARY_DIR}/booted-root)
add_test(NAME package-trixie
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ship/trixie_build_test.py
          --tarball ${INVITE_RELEASE_WORK}/a/invite-${INVITE_VERSION}/build/dist/invite-${INVITE_VERSION}.tar.gz
          --root-tarball ${INVITE_DEBIAN_ROOTS}/trixie.tar --work ${CMAKE_CURRENT_BINARY_DIR}/trixie-root)
set_tests_properties(debian-roots PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 FIXTURES_SETUP debian-roots)
set_tests_properties(debian-roots-cleanup PROPERTIES FIXTURES_CLEANUP debian-roots)
set_tests_properties(package-booted PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
  FIXTURES_REQUIRED "release-packages;debian-roots")
set_tests_properties(package-trixie PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77
  FIXTURES_REQUIRED "release-packages;debian-roots")
invite_root_listed(debian-roots "mmdebstrap makes roots owned by root" "")
invite_root_listed(package-booted "systemd-nspawn boots a Debian root with the packages" "")
invite_root_listed(package-trixie "it builds the packages in a Debian 13 root (chroot)" "")
