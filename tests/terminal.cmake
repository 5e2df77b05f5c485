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
