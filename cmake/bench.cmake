# The benchmark: `make bench` builds and runs it (the stream on a terminal,
# in terminal emulators on a virtual display,
# a whole run's cost, a key on a slow link to a door, the DOS stream); nothing here is part of
# the default build or of the tests.
find_package(Threads REQUIRED)
# libvterm is one of the terminals the stream is measured in (`make bench`
# installs it with the tests' packages).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(BENCH_VTERM QUIET IMPORTED_TARGET vterm)
endif()

# The stream in tmux runs on the POSIX tests' tmux server.
include(${CMAKE_SOURCE_DIR}/tests/posix/tmux_server.cmake)

add_executable(bench_stream_rate EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/stream_rate.cpp)
target_link_libraries(bench_stream_rate tmux-server)
if(TARGET PkgConfig::BENCH_VTERM)
  target_link_libraries(bench_stream_rate Threads::Threads util PkgConfig::BENCH_VTERM)
endif()

set(INVITE_BENCH_ROUNDS 9 CACHE STRING "Rounds of the stream benchmark, on each terminal")
set(INVITE_BENCH_SECONDS 2 CACHE STRING "Seconds each stream is counted")
set(INVITE_BENCH_STOPS 200 CACHE STRING "Keys that stop the stream, for its stop figures")
set(INVITE_BENCH_EMULATOR_ROUNDS 5 CACHE STRING "Rounds of the stream in each terminal emulator, at each size")

# The DOS layer's stream in DOSBox: BENCH.COM, built like INVITE.COM, run at
# a fixed speed by bench/dos_stream_rate.py.
set(INVITE_BENCH_DOS_COMMAND)
set(INVITE_BENCH_DOS_DEPENDS)
if(TARGET invite-dos)
  invite_dos_program(bench-dos BENCH SOURCES ${CMAKE_SOURCE_DIR}/bench/dos_stream.cpp)
  add_custom_target(bench-dos DEPENDS ${bench-dos_COM})
  set(INVITE_BENCH_DOS_ROUNDS 5 CACHE STRING "Rounds of the DOS stream benchmark")
  set(INVITE_BENCH_DOS_TICKS 36 CACHE STRING "BIOS timer ticks each DOS stream is counted")
  set(INVITE_BENCH_DOS_CYCLES 3000 CACHE STRING "DOSBox's fixed speed for the DOS benchmark")
  set(INVITE_BENCH_DOS_COMMAND
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/dos_stream_rate.py ${bench-dos_COM}
            ${INVITE_BENCH_DOS_ROUNDS} ${INVITE_BENCH_DOS_TICKS} ${INVITE_BENCH_DOS_CYCLES})
  set(INVITE_BENCH_DOS_DEPENDS bench-dos)
endif()

add_custom_target(bench
  COMMAND bench_stream_rate --rounds ${INVITE_BENCH_ROUNDS} --seconds ${INVITE_BENCH_SECONDS}
          --stops ${INVITE_BENCH_STOPS} $<TARGET_FILE:invite> ${CMAKE_BINARY_DIR}/bench
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/emulator_stream_rate.py $<TARGET_FILE:invite>
          --rounds ${INVITE_BENCH_EMULATOR_ROUNDS} --seconds ${INVITE_BENCH_SECONDS}
  COMMAND sh ${CMAKE_SOURCE_DIR}/bench/instruction_count.sh
          $<TARGET_FILE:invite> ${CMAKE_BINARY_DIR}/bench
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/door_slow_link.py
          $<TARGET_FILE:invite> ${CMAKE_SOURCE_DIR}/bench/plain_stream.py --rounds 3 --seconds 10
  ${INVITE_BENCH_DOS_COMMAND}
  DEPENDS invite invite-facts bench_stream_rate ${INVITE_BENCH_DOS_DEPENDS}
  USES_TERMINAL
  VERBATIM)
