# The Windows console build: the same presenter with the Windows console
# layer, cross-compiled by MinGW-w64 into build/windows/invite.exe, one
# static executable that needs no DLL beyond those every Windows has.
#
# The cross compiler is called directly: the whole program is a handful of
# files, and a second CMake project with a toolchain file would buy nothing.
option(INVITE_WINDOWS "Build build/windows/invite.exe with MinGW-w64" ON)
if(NOT INVITE_WINDOWS)
  return()
endif()
find_program(INVITE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(INVITE_MINGW_PACKAGE g++-mingw-w64-x86-64-posix)
set(INVITE_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(INVITE_WINDOWS_EXE ${INVITE_WINDOWS_DIR}/invite.exe)
set(INVITE_WINDOWS_CONSOLE_SOURCES
  ${CMAKE_SOURCE_DIR}/console/windows/main.cpp
  ${CMAKE_SOURCE_DIR}/console/windows/console.cpp
  ${CMAKE_SOURCE_DIR}/console/windows/keys.cpp
  ${CMAKE_SOURCE_DIR}/console/ansi_driver.cpp)
# The check that the console interprets escapes, which the escape-path test
# build replaces.
set(INVITE_WINDOWS_ESCAPE_CHECK ${CMAKE_SOURCE_DIR}/console/windows/escape_check.cpp)
file(GLOB INVITE_WINDOWS_HEADERS ${CMAKE_SOURCE_DIR}/console/*.h ${CMAKE_SOURCE_DIR}/console/windows/*.h
                                 ${CMAKE_SOURCE_DIR}/presenter/*.h)

# invite_windows_executable(<output> SOURCES <file>... [FLAGS <flag>...]):
# one static Windows program from the given sources, with the project's
# warnings.
function(invite_windows_executable output)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;FLAGS")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${INVITE_WINDOWS_DIR}
    COMMAND ${INVITE_MINGW_CXX} -std=c++20 -O2 ${INVITE_WARNINGS} -static -s ${ARG_FLAGS}
            ${ARG_SOURCES} -o ${output}
    DEPENDS ${ARG_SOURCES} ${INVITE_WINDOWS_HEADERS}
    COMMENT "Cross-compiling ${output}"
    VERBATIM)
endfunction()

if(INVITE_MINGW_CXX)
  invite_windows_executable(${INVITE_WINDOWS_EXE}
    SOURCES ${PRESENTER_SOURCES} ${INVITE_WINDOWS_CONSOLE_SOURCES} ${INVITE_WINDOWS_ESCAPE_CHECK})
  add_custom_target(invite-windows ALL DEPENDS ${INVITE_WINDOWS_EXE})
else()
  add_custom_target(invite-windows ALL
    COMMAND ${CMAKE_COMMAND} -E echo
            "Windows build skipped: x86_64-w64-mingw32-g++-posix not found (apt-get install ${INVITE_MINGW_PACKAGE})"
    VERBATIM)
endif()
