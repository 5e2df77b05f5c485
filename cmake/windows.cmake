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
find_program(INVITE_MINGW_AR x86_64-w64-mingw32-ar)
set(INVITE_MINGW_PACKAGE g++-mingw-w64-x86-64-posix)
set(INVITE_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(INVITE_WINDOWS_EXE ${INVITE_WINDOWS_DIR}/invite.exe)
file(GLOB INVITE_WINDOWS_HEADERS ${CMAKE_SOURCE_DIR}/console/*.h ${CMAKE_SOURCE_DIR}/console/windows/*.h
                                 ${CMAKE_SOURCE_DIR}/presenter/*.h)

# invite_windows_executable(<output> SOURCES <file>... [LIBRARIES <archive>...]
#                           [FLAGS <flag>...]):
# one static Windows program from the given sources and archives, with the
# project's warnings.
function(invite_windows_executable output)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES;FLAGS")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${INVITE_WINDOWS_DIR}
    COMMAND ${INVITE_MINGW_CXX} -std=c++20 -O2 ${INVITE_WARNINGS} -static -s ${ARG_FLAGS}
            ${ARG_SOURCES} ${ARG_LIBRARIES} -o ${output}
    DEPENDS ${ARG_SOURCES} ${ARG_LIBRARIES} ${INVITE_WINDOWS_HEADERS}
    COMMENT "Cross-compiling ${output}"
    VERBATIM)
endfunction()

# invite_windows_library(<archive> SOURCES <file>...): a layer as an
# archive, so that a program links only the pieces it calls.
function(invite_windows_library archive)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES")
  get_filename_component(name ${archive} NAME_WE)
  set(objects)
  foreach(source ${ARG_SOURCES})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(object ${INVITE_WINDOWS_DIR}/obj/${name}/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_dir})
    add_custom_command(OUTPUT ${object}
      COMMAND ${INVITE_MINGW_CXX} -std=c++20 -O2 ${INVITE_WARNINGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Cross-compiling ${name}/${relative}.o"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${INVITE_MINGW_AR} rcsD ${archive} ${objects}
    DEPENDS ${objects}
    VERBATIM)
endfunction()

# The program: its entry point, the presenter and the Windows layer, with
# the check that the console interprets escapes, which a test build
# replaces; and the shared console pieces it calls.
set(INVITE_WINDOWS_PROGRAM_SOURCES
  ${CMAKE_SOURCE_DIR}/console/windows/main.cpp ${INVITE_PRESENTER_SOURCES} ${INVITE_WINDOWS_SOURCES})
set(INVITE_WINDOWS_SHARED_LIBRARY ${INVITE_WINDOWS_DIR}/console-shared.a)

if(INVITE_MINGW_CXX AND INVITE_MINGW_AR)
  invite_windows_library(${INVITE_WINDOWS_SHARED_LIBRARY} SOURCES ${INVITE_CONSOLE_SHARED_SOURCES})
  invite_windows_executable(${INVITE_WINDOWS_EXE}
    SOURCES ${INVITE_WINDOWS_PROGRAM_SOURCES} ${INVITE_WINDOWS_ESCAPE_CHECK_SOURCES}
    LIBRARIES ${INVITE_WINDOWS_SHARED_LIBRARY})
  add_custom_target(invite-windows ALL DEPENDS ${INVITE_WINDOWS_EXE})
else()
  add_custom_target(invite-windows ALL
    COMMAND ${CMAKE_COMMAND} -E echo
            "Windows build skipped: x86_64-w64-mingw32-g++-posix or x86_64-w64-mingw32-ar not found (apt-get install ${INVITE_MINGW_PACKAGE})"
    VERBATIM)
endif()
