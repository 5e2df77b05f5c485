# The POSIX terminal layer: the real program in pseudo-terminals and tmux.
# The real program in pseudo-terminals. Each test runs on its own, so that
# they share the machine's cores.
add_executable(posix_test
  ${CMAKE_CURRENT_LIST_DIR}/posix_test.cpp
  ${CMAKE_SOURCE_DIR}/console/ansi_driver.cpp)
target_link_libraries(posix_test GTest::gtest_main util)
target_compile_definitions(posix_test PRIVATE
  INVITE_BINARY="$<TARGET_FILE:invite>"
  RECORDED_BINARY="$<TARGET_FILE:invite-recorded>"
  FACTS_BINARY="$<TARGET_FILE:invite-facts>")
add_dependencies(posix_test invite invite-recorded invite-facts)
gtest_discover_tests(posix_test TEST_PREFIX "posix." PROPERTIES TIMEOUT 120)

# The door's pure parts, sanitized: the telnet input filter, the DOOR32.SYS
# reader, the caller's time and the PC ANSI terminals by terminfo.
add_executable(door_parts_test
  ${CMAKE_CURRENT_LIST_DIR}/door/door_parts_test.cpp
  ${CMAKE_SOURCE_DIR}/console/posix/caller_time.cpp
  ${CMAKE_SOURCE_DIR}/console/posix/door32_file.cpp
  ${CMAKE_SOURCE_DIR}/console/posix/pc_ansi_terminal.cpp
  ${CMAKE_SOURCE_DIR}/console/posix/telnet_input.cpp)
target_compile_options(door_parts_test PRIVATE ${INVITE_SANITIZER_FLAGS})
target_link_options(door_parts_test PRIVATE ${INVITE_SANITIZER_FLAGS})
target_link_libraries(door_parts_test GTest::gtest_main)
add_test(NAME door-parts COMMAND door_parts_test)
set_tests_properties(door-parts PROPERTIES TIMEOUT 120)

# The program as a door, with the test as the board and raw sockets as the
# callers: telnet's negotiation in the keys, Enter as CR LF and CR NUL, a
# DOOR32.SYS socket handed over, malformed drop files, a hang-up at every
# stage, the idle limit and the time left (the minute-long run on its own).
add_test(NAME door
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/door_test.py ${CMAKE_BINARY_DIR})
add_test(NAME door-time-left
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/door_test.py ${CMAKE_BINARY_DIR} --time-left)
set_tests_properties(door door-time-left PROPERTIES TIMEOUT 300)

# Serving it with the engines people run, on 127.0.0.1: OpenSSH's sshd with
# a forced command and ssh -tt (an idle caller too), inetutils' telnetd by
# systemd-socket-activate and Debian's telnet, stdio doors by the README's
# systemd-socket-activate and socat lines with Debian's telnet and raw
# sockets, PC ANSI terminals in tmux; and 1,000 callers arriving at once
# through each recipe: the README's socat line, its systemd-socket-activate
# line, and docs/serving's systemd units' command line under
# systemd-socket-activate (skipped while there are no units).
add_test(NAME door-serving
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/serve_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(door-serving PROPERTIES TIMEOUT 300)
# A thousand programs at once would starve the tests that hold programs to
# time bounds: each of these runs alone.
foreach(recipe socat activate units)
  add_test(NAME door-many-callers-${recipe}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/door/many_callers_test.py ${CMAKE_BINARY_DIR} ${recipe} 1000)
  set_tests_properties(door-many-callers-${recipe} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
endforeach()

# A caller on a 100 KB/s link (tc in a network namespace of the test's
# own): after its key, no more than a bound of bytes reaches it.
add_test(NAME door-slow-link
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/door_slow_link.py $<TARGET_FILE:invite> --check --seconds 4)
set_tests_properties(door-slow-link PROPERTIES TIMEOUT 300)
