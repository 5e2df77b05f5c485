# The Windows console build, tested natively where it can be and under wine
# where it must be.

# The key translation as a table over real console key events.
add_executable(windows_keys_test ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp ${INVITE_WINDOWS_KEY_SOURCES})
target_link_libraries(windows_keys_test GTest::gtest_main)
add_test(NAME windows_keys COMMAND windows_keys_test)

if(NOT INVITE_WINDOWS)
  return()
endif()

# The rest runs the Windows programs under wine, which `make test` installs
# with the cross compiler; missing either is a failure, not a skip.
find_program(INVITE_WINE wine)
find_program(INVITE_WINEBOOT wineboot)
find_program(INVITE_WINESERVER wineserver)
if(NOT INVITE_MINGW_CXX OR NOT INVITE_MINGW_AR OR NOT INVITE_WINE OR NOT INVITE_WINEBOOT OR NOT INVITE_WINESERVER)
  add_test(NAME windows_tools COMMAND /bin/sh -c
    "echo 'The Windows tests need x86_64-w64-mingw32-g++-posix and wine: apt-get install ${INVITE_MINGW_PACKAGE} wine wine64' >&2; exit 1")
  return()
endif()

set(INVITE_WINDOWS_HARNESS ${INVITE_WINDOWS_DIR}/console_harness.exe)
set(INVITE_WINDOWS_KEY_TABLE ${INVITE_WINDOWS_DIR}/windows_keys_table.exe)
invite_windows_executable(${INVITE_WINDOWS_HARNESS}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_harness.cpp FLAGS -municode)
invite_windows_executable(${INVITE_WINDOWS_KEY_TABLE}
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/keys_wine.cpp ${INVITE_WINDOWS_KEY_SOURCES})
# The test build invite-escapes.exe: the program with the console's escape
# check replaced by one that takes the mode at its word. Wine's console keeps
# escape sequences as characters, so the escape path can be read back there.
set(INVITE_WINDOWS_ESCAPES_EXE ${INVITE_WINDOWS_DIR}/invite-escapes.exe)
invite_windows_executable(${INVITE_WINDOWS_ESCAPES_EXE}
  SOURCES ${INVITE_WINDOWS_PROGRAM_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/escapes_taken_at_their_word.cpp
  LIBRARIES ${INVITE_WINDOWS_SHARED_LIBRARY})
add_custom_target(windows-test-programs ALL
  DEPENDS ${INVITE_WINDOWS_HARNESS} ${INVITE_WINDOWS_KEY_TABLE} ${INVITE_WINDOWS_ESCAPES_EXE})
# The shared pieces' archive is made with the program.
add_dependencies(windows-test-programs invite-windows)

# What the terminal layers send for given DOS bytes, to compare with what
# the console is sent.
add_executable(ansi_driver_filter ${CMAKE_CURRENT_LIST_DIR}/ansi_driver_filter.cpp)
target_link_libraries(ansi_driver_filter console-shared)

set(INVITE_WINE_DRIVER /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/windows_wine.py)
add_test(NAME windows_wine_prefix COMMAND ${INVITE_WINE_DRIVER} prefix --build ${CMAKE_BINARY_DIR})
set_tests_properties(windows_wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 600)
foreach(group table redirected console typing)
  add_test(NAME windows_wine_${group} COMMAND ${INVITE_WINE_DRIVER} ${group} --build ${CMAKE_BINARY_DIR})
  set_tests_properties(windows_wine_${group} PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 600)
endforeach()
# The full disk is a tmpfs mounted in a user namespace of the test's own.
invite_root_test(NAME windows_wine_full REASON "a full disk is a tmpfs, mounted in a user namespace"
                 UNLESS unshare --user --map-root-user --mount mount -t tmpfs tmpfs /tmp
                 COMMAND ${INVITE_WINE_DRIVER} full --build ${CMAKE_BINARY_DIR})
set_tests_properties(windows_wine_full PROPERTIES FIXTURES_REQUIRED wine_prefix TIMEOUT 600)
add_test(NAME windows_wine_done COMMAND ${INVITE_WINE_DRIVER} done --build ${CMAKE_BINARY_DIR})
set_tests_properties(windows_wine_done PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 120)
