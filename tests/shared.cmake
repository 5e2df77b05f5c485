# The pieces every platform shares: the five screens drawn by a real terminal
# emulator (libvterm) and checked against the screen layout, the key decoder,
# and the driver colours.
include(GoogleTest)

add_executable(screens_test screens_test.cpp)
target_link_libraries(screens_test GTest::gtest_main PkgConfig::LIBVTERM)
target_compile_definitions(screens_test PRIVATE
  RECORDED_BINARY="$<TARGET_FILE:invite-recorded>")
add_dependencies(screens_test invite-recorded)
add_test(NAME screens COMMAND screens_test)

add_executable(terminal_keys_test
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_keys_test.cpp
  ${CMAKE_SOURCE_DIR}/console/terminal_keys.cpp)
target_compile_options(terminal_keys_test PRIVATE ${INVITE_SANITIZER_FLAGS})
target_link_options(terminal_keys_test PRIVATE ${INVITE_SANITIZER_FLAGS})
target_link_libraries(terminal_keys_test GTest::gtest_main)
add_test(NAME terminal_keys COMMAND terminal_keys_test)
set_tests_properties(terminal_keys PROPERTIES TIMEOUT 120)

add_executable(driver_colours_test
  ${CMAKE_CURRENT_SOURCE_DIR}/driver_colours_test.cpp
  ${CMAKE_SOURCE_DIR}/console/driver_colours.cpp)
target_compile_options(driver_colours_test PRIVATE ${INVITE_SANITIZER_FLAGS})
target_link_options(driver_colours_test PRIVATE ${INVITE_SANITIZER_FLAGS})
target_link_libraries(driver_colours_test GTest::gtest_main PkgConfig::LIBVTERM)
target_compile_definitions(driver_colours_test PRIVATE RECORDED_BINARY="$<TARGET_FILE:invite-recorded>")
add_dependencies(driver_colours_test invite-recorded)
add_test(NAME driver_colours COMMAND driver_colours_test)
set_tests_properties(driver_colours PROPERTIES TIMEOUT 120)

# invite-facts, which the tools and the Python tests ask for the program's
# facts, against the program, the recording console and the layout.
add_test(NAME facts
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/facts_test.py --build ${CMAKE_BINARY_DIR})
set_tests_properties(facts PROPERTIES TIMEOUT 120)

# A screen table one line short or long of its size does not build, with
# the flags of this build (the sanitizers' keep null checks, which change
# what the compiler can tell at compile time).
set(INVITE_TABLE_CHECK_FLAGS ${INVITE_WARNINGS})
if(INVITE_WITH_SANITIZERS)
  list(APPEND INVITE_TABLE_CHECK_FLAGS ${INVITE_SANITIZER_FLAGS})
endif()
add_test(NAME screen-table-sizes
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/check-table-sizes ${CMAKE_CXX_COMPILER} ${CMAKE_SOURCE_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/table-sizes ${INVITE_TABLE_CHECK_FLAGS})
set_tests_properties(screen-table-sizes PROPERTIES TIMEOUT 120)
