# The pieces every platform shares: the five screens drawn by a real terminal
# emulator (libvterm) and checked against the screen layout, the key decoder,
# and the ANSI driver's translation.
include(GoogleTest)

add_executable(screens_test screens_test.cpp)
target_link_libraries(screens_test console-shared GTest::gtest_main PkgConfig::LIBVTERM)
target_compile_definitions(screens_test PRIVATE
  RECORDED_BINARY="$<TARGET_FILE:invite-recorded>")
add_dependencies(screens_test invite-recorded)
add_test(NAME screens COMMAND screens_test)

add_executable(terminal_keys_test ${CMAKE_CURRENT_SOURCE_DIR}/terminal_keys_test.cpp)
target_link_libraries(terminal_keys_test console-shared-sanitized GTest::gtest_main)
add_test(NAME terminal_keys COMMAND terminal_keys_test)
set_tests_properties(terminal_keys PROPERTIES TIMEOUT 120)

add_executable(ansi_driver_test ${CMAKE_CURRENT_SOURCE_DIR}/ansi_driver_test.cpp)
target_link_libraries(ansi_driver_test console-shared-sanitized GTest::gtest_main PkgConfig::LIBVTERM)
target_compile_definitions(ansi_driver_test PRIVATE RECORDED_BINARY="$<TARGET_FILE:invite-recorded>")
add_dependencies(ansi_driver_test invite-recorded)
add_test(NAME ansi_driver COMMAND ansi_driver_test)
set_tests_properties(ansi_driver PROPERTIES TIMEOUT 120)

# invite-facts, which the tools and the Python tests ask for the program's
# facts, against the program, the recording console and the layout.
add_test(NAME facts
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/facts_test.py --build ${CMAKE_BINARY_DIR})
set_tests_properties(facts PROPERTIES TIMEOUT 120)
