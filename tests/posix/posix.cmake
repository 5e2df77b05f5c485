# The POSIX terminal layer: the real program in pseudo-terminals and tmux.
include(${CMAKE_CURRENT_LIST_DIR}/tmux_server.cmake)
# The real program in pseudo-terminals. Each test runs on its own, so that
# they share the machine's cores.
add_executable(posix_test
  ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ways_out_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ends_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/charset_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminals.cpp)
target_link_libraries(posix_test console-shared tmux-server GTest::gtest_main util)
target_compile_definitions(posix_test PRIVATE
  INVITE_BINARY="$<TARGET_FILE:invite>"
  RECORDED_BINARY="$<TARGET_FILE:invite-recorded>"
  FACTS_BINARY="$<TARGET_FILE:invite-facts>")
add_dependencies(posix_test invite invite-recorded invite-facts)
gtest_discover_tests(posix_test TEST_PREFIX "posix." PROPERTIES TIMEOUT 120)
# Its test of a file system filling up mid-stream mounts a small tmpfs,
# which only root can; anyone else it skips.
invite_root_listed(posix.RealTerminal.FileSystemFillingMidStreamFails
  "it mounts a small tmpfs to fill, which only root can" "")

# The door's pure parts, sanitized: the telnet input filter, the drop files'
# reader, the caller's time and the PC ANSI terminals by terminfo, from a
# sanitized copy of the layer (only the pieces the test calls are linked).
add_library(console-posix-sanitized STATIC ${INVITE_POSIX_SOURCES})
target_link_libraries(console-posix-sanitized PUBLIC sanitized)
add_executable(door_parts_test ${CMAKE_CURRENT_LIST_DIR}/door/door_parts_test.cpp)
target_link_libraries(door_parts_test console-posix-sanitized GTest::gtest_main)
add_test(NAME door-parts COMMAND door_parts_test)
set_tests_properties(door-parts PROPERTIES TIMEOUT 120)

# The program as a door, with the test as the board and raw sockets as the
# callers: telnet's negotiation in the keys, Enter as CR LF and CR NUL, a
# DOOR32.SYS socket handed over, a DOOR.SYS door, malformed drop files, a hang-up at every
# stage, the idle limit and the time left (the minute-long run on its own).
add_test(NAME door
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/door_test.py ${CMAKE_BINARY_DIR})
add_test(NAME door-time-left
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/door_test.py ${CMAKE_BINARY_DIR} --time-left)
set_tests_properties(door door-time-left PROPERTIES TIMEOUT 300)

# Callers who try to hold a door (sending anything but keys without a
# pause, on TCP, a Unix socket and pipes), telnet clients of every manner
# (one that answers every answer, one that repeats a request thousands of
# times, a timing mark and Are You There at a wait), and clients that name
# their terminal or do not.
add_test(NAME door-floods
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/hostile_caller_test.py ${CMAKE_BINARY_DIR} --floods)
add_test(NAME door-telnet-manners
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/hostile_caller_test.py ${CMAKE_BINARY_DIR} --manners)
set_tests_properties(door-floods door-telnet-manners PROPERTIES TIMEOUT 600)

# What the program costs, exactly: the C library alone (the ELF's NEEDED
# entries), a whole run's instructions against cat's (callgrind), a
# waiting door's memory of its own (smaps_rollup). The figures are those of
# the build that ships, not of a sanitized one.
if(NOT INVITE_WITH_SANITIZERS)
  add_test(NAME posix-footprint
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/footprint_test.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(posix-footprint PROPERTIES TIMEOUT 600)
endif()

# A door's caller gets byte 255 doubled, telnet's data: the POSIX console
# (the program's own sources and libraries, less the presenter) with a run
# of its own that writes the byte.
get_target_property(door_bytes_sources invite SOURCES)
list(FILTER door_bytes_sources EXCLUDE REGEX "TARGET_OBJECTS")
list(TRANSFORM door_bytes_sources PREPEND ${CMAKE_SOURCE_DIR}/ REGEX "^[^/]")
add_executable(door-bytes ${CMAKE_CURRENT_LIST_DIR}/door/door_bytes.cpp ${door_bytes_sources})
get_target_property(door_bytes_libraries invite LINK_LIBRARIES)
list(FILTER door_bytes_libraries EXCLUDE REGEX "presenter")
if(door_bytes_libraries)
  target_link_libraries(door-bytes ${door_bytes_libraries})
endif()
add_test(NAME door-telnet-byte
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/telnet_byte_test.py $<TARGET_FILE:door-bytes>)
set_tests_properties(door-telnet-byte PROPERTIES TIMEOUT 120)

# Serving it with the engines people run, on 127.0.0.1: OpenSSH's sshd with
# a forced command and ssh -tt (as root only; an idle caller too),
# inetutils' telnetd by systemd-socket-activate and Debian's telnet, stdio
# doors by the README's systemd-socket-activate and socat lines with
# Debian's telnet and raw sockets, PC ANSI terminals in tmux; and 1,000
# callers arriving at once through each recipe: the README's socat line,
# its systemd-socket-activate line, and docs/serving's systemd units'
# command line under systemd-socket-activate (skipped while there are no
# units).
add_test(NAME door-serving
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/serve_test.py ${CMAKE_BINARY_DIR})
invite_root_test(NAME door-serving-ssh REASON "OpenSSH's sshd logs a caller in only when it runs as root"
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/serve_test.py ${CMAKE_BINARY_DIR} --ssh)
set_tests_properties(door-serving door-serving-ssh PROPERTIES TIMEOUT 300)
# A thousand programs at once would starve the tests that hold programs to
# time bounds: each of these runs alone.
foreach(recipe socat activate units)
  add_test(NAME door-many-callers-${recipe}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/many_callers_test.py ${CMAKE_BINARY_DIR} ${recipe} 1000)
  set_tests_properties(door-many-callers-${recipe} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endforeach()

# A caller on a 100 KB/s link (tc in a network namespace of the test's
# own): after its key, no more than a bound of bytes reaches it. A normal
# user can make the namespace only where the kernel allows unprivileged user
# namespaces.
invite_root_test(NAME door-slow-link
  REASON "tc shapes a link in a network namespace, which a normal user cannot make here (no unprivileged user namespaces)"
  UNLESS unshare --net --map-root-user tc qdisc show dev lo
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/door_slow_link.py $<TARGET_FILE:invite> --check --seconds 4)
set_tests_properties(door-slow-link PROPERTIES TIMEOUT 300)

# A stop and `fg` at every wait, from bash with job control in tmux, and in
# xterm and rxvt-unicode on a virtual display: the screen comes back.
add_test(NAME posix-stop-and-fg
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/stop_test.py ${CMAKE_BINARY_DIR})
add_test(NAME posix-stop-and-fg-in-emulators
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/stop_test.py ${CMAKE_BINARY_DIR} --emulators)
# The alternate screen as the terminal's terminfo entry has it.
add_test(NAME posix-terminfo
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/terminfo_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(posix-stop-and-fg posix-stop-and-fg-in-emulators posix-terminfo PROPERTIES TIMEOUT 300)

# A redirected run onto a full disk (a 4 KiB tmpfs of the test's own) says
# so at the first wait, before any line tells a stage is in the output.
invite_root_test(NAME posix-full-disk REASON "it mounts a small tmpfs to fill, which only root can"
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/full_disk_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(posix-full-disk PROPERTIES TIMEOUT 120)

# The screens on black in xterm and rxvt-unicode with a white background, on
# a virtual display of the test's own; the light window back after the run.
add_test(NAME posix-light-background
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/light_background_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(posix-light-background PROPERTIES TIMEOUT 300)

# The driver's colours on black, as the layer sends them.
add_executable(black_background_test ${CMAKE_CURRENT_LIST_DIR}/black_background_test.cpp)
target_link_libraries(black_background_test console-shared GTest::gtest_main)
gtest_discover_tests(black_background_test TEST_PREFIX "posix.")
