# The POSIX terminal layer: the real program in pseudo-terminals and tmux.
# The real program in pseudo-terminals. Each test runs on its own, so that
# they share the machine's cores.
add_executable(posix_test
  ${CMAKE_CURRENT_LIST_DIR}/posix_test.cpp
  ${CMAKE_SOURCE_DIR}/console/driver_colours.cpp)
target_link_libraries(posix_test GTest::gtest_main util)
target_compile_definitions(posix_test PRIVATE
  INVITE_BINARY="$<TARGET_FILE:invite>"
  RECORDED_BINARY="$<TARGET_FILE:invite-recorded>"
  FACTS_BINARY="$<TARGET_FILE:invite-facts>")
add_dependencies(posix_test invite invite-recorded invite-facts)
gtest_discover_tests(posix_test TEST_PREFIX "posix." PROPERTIES TIMEOUT 120)
