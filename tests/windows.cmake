# The Windows console build, tested natively where it can be and under wine
# where it must be.

# The key translation as a table over real console key events.
add_executable(windows_keys_test
  ${CMAKE_CURRENT_SOURCE_DIR}/windows_keys_test.cpp
  ${CMAKE_SOURCE_DIR}/console/windows_keys.cpp)
target_link_libraries(windows_keys_test GTest::gtest_main)
add_test(NAME windows_keys COMMAND windows_keys_test)
