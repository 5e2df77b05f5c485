# The benchmark: `make bench` builds and runs it; nothing here is part of
# the default build or of the tests.
find_package(Threads REQUIRED)

add_executable(bench_baseline_stream EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/baseline_stream.cpp)

add_executable(bench_stream_rate EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/bench/stream_rate.cpp)
target_link_libraries(bench_stream_rate Threads::Threads util)

set(INVITE_BENCH_ROUNDS 9 CACHE STRING "Rounds of the stream benchmark")
set(INVITE_BENCH_SECONDS 2 CACHE STRING "Seconds each stream is counted")

add_custom_target(bench
  COMMAND bench_stream_rate --rounds ${INVITE_BENCH_ROUNDS} --seconds ${INVITE_BENCH_SECONDS}
          $<TARGET_FILE:invite> $<TARGET_FILE:bench_baseline_stream>
  COMMAND sh ${CMAKE_SOURCE_DIR}/bench/instruction_count.sh
          $<TARGET_FILE:invite> ${CMAKE_BINARY_DIR}/bench
  DEPENDS invite bench_stream_rate bench_baseline_stream
  USES_TERMINAL
  VERBATIM)
