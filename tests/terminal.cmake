# The terminal layer: the key decoder, the driver colours, and the real
# program in a pseudo-terminal.
include(GoogleTest)

set(INVITE_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_executable(terminal_keys_test
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_keys_test.cpp
  ${CMAKE_SOURCE_DIR}/console/terminal_keys.cpp)
target_compile_options(terminal_keys_test PRIVATE ${INVITE_SANITIZE})
target_link_options(terminal_keys_test PRIVATE ${INVITE_SANITIZE})
target_link_libraries(terminal_keys_test GTest::gtest_main)
add_test(NAME terminal_keys COMMAND terminal_keys_test)
set_tests_properties(terminal_keys PROPERTIES TIMEOUT 120)

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBVTERM REQUIRED IMPORTED_TARGET vterm)

add_executable(driver_colours_test
  ${CMAKE_CURRENT_SOURCE_DIR}/driver_colours_test.cpp
  ${CMAKE_SOURCE_DIR}/console/driver_colours.cpp)
target_compile_options(driver_colours_test PRIVATE ${INVITE_SANITIZE})
target_link_options(driver_colours_test PRIVATE ${INVITE_SANITIZE})
target_link_libraries(driver_colours_test GTest::gtest_main PkgConfig::LIBVTERM)
target_compile_definitions(driver_colours_test PRIVATE RECORDED_BINARY="$<TARGET_FILE:invite-recorded>")
add_dependencies(driver_colours_test invite-recorded)
add_test(NAME driver_colours COMMAND driver_colours_test)
set_tests_properties(driver_colours PROPERTIES TIMEOUT 120)

# The real program in pseudo-terminals. Each test runs on its own, so that
# they share the machine's cores.
add_executable(terminal_test
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_test.cpp
  ${CMAKE_SOURCE_DIR}/console/driver_colours.cpp)
target_link_libraries(terminal_test GTest::gtest_main util)
target_compile_definitions(terminal_test PRIVATE
  INVITE_BINARY="$<TARGET_FILE:invite>"
  RECORDED_BINARY="$<TARGET_FILE:invite-recorded>")
add_dependencies(terminal_test invite invite-recorded)
gtest_discover_tests(terminal_test TEST_PREFIX "terminal." PROPERTIES TIMEOUT 120)
