# The five screens drawn by a real terminal emulator (libvterm) and checked
# against the screen layout.
find_path(VTERM_INCLUDE_DIR vterm.h REQUIRED)
find_library(VTERM_LIBRARY vterm REQUIRED)

add_executable(screens_test screens_test.cpp)
target_include_directories(screens_test PRIVATE ${VTERM_INCLUDE_DIR})
target_link_libraries(screens_test GTest::gtest_main ${VTERM_LIBRARY})
target_compile_definitions(screens_test PRIVATE
  RECORDED_BINARY="$<TARGET_FILE:invite-recorded>")
add_dependencies(screens_test invite-recorded)
add_test(NAME screens COMMAND screens_test)
