# INVITE.COM for MS-DOS: the presenter sources, unchanged, with the DOS
# console layer, built by this project's own g++ as 32-bit code that runs in
# 16-bit real mode (-m16, so a 386 or later), freestanding (no C library, no
# headers but the compiler's own), linked by console/dos/com.ld into the flat
# image DOS loads at offset 100h. Built with flags of its own rather than as
# an ordinary target, so that nothing meant for the host (build type, user
# flags, position-independent code) reaches it; the warnings are the
# project's.
option(INVITE_DOS "Build build/dos/INVITE.COM for MS-DOS" ON)
if(NOT INVITE_DOS)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "INVITE.COM needs g++ for -m16; not built with ${CMAKE_CXX_COMPILER_ID}")
  return()
endif()
# -m16 is x86 code: another architecture's g++ cannot make it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE INVITE_DOS_COMPILER_TARGET OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT INVITE_DOS_COMPILER_TARGET MATCHES "^(x86_64|i[3-7]86)-")
  message(STATUS "INVITE.COM needs an x86 g++ for -m16; not built with this ${INVITE_DOS_COMPILER_TARGET} compiler")
  return()
endif()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                OUTPUT_VARIABLE INVITE_DOS_COMPILER_INCLUDE
                OUTPUT_STRIP_TRAILING_WHITESPACE)

set(INVITE_DOS_DIR ${CMAKE_BINARY_DIR}/dos)
set(INVITE_DOS_CXX_FLAGS
  -std=c++20 -m16 -march=i386 -Os
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fno-pie -fno-stack-protector -fcf-protection=none -fomit-frame-pointer
  # Smaller calls, no stack realignment, no padding of the text to
  # cache lines: the file is all text and very little else.
  -mregparm=3 -mpreferred-stack-boundary=2 -malign-data=abi
  -ffunction-sections -fdata-sections -fno-ident
  -nostdinc -isystem ${INVITE_DOS_COMPILER_INCLUDE}
  ${INVITE_WARNINGS})
set(INVITE_DOS_ASM_FLAGS -m16 -Wa,--fatal-warnings)
set(INVITE_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/console/dos/com.ld)
set(INVITE_DOS_LINK_FLAGS
  -m16 -nostdlib -static -no-pie -Wl,-T,${INVITE_DOS_LINKER_SCRIPT}
  -Wl,--gc-sections -Wl,--build-id=none -Wl,--fatal-warnings)

# invite_dos_program(<target> <NAME> SOURCES <source>...)
# Builds ${INVITE_DOS_DIR}/<NAME>.COM from the sources and the DOS layer;
# <target> builds it. Sets <target>_ELF and <target>_COM for the caller, and
# <target>_OBJECTS to the objects of the given sources.
function(invite_dos_program target name)
  cmake_parse_arguments(PARSE_ARGV 2 program "" "" "SOURCES")
  set(objects)
  set(own_objects)
  foreach(source ${program_SOURCES} ${INVITE_DOS_SOURCES})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    # Objects per program, so no two targets share a build step.
    set(object ${INVITE_DOS_DIR}/obj/${name}/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_dir})
    if(source MATCHES "\\.S$")
      set(flags ${INVITE_DOS_ASM_FLAGS})
    else()
      set(flags ${INVITE_DOS_CXX_FLAGS})
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Building DOS object ${name}/${relative}.o"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND objects ${object})
    if(source IN_LIST program_SOURCES)
      list(APPEND own_objects ${object})
    endif()
  endforeach()

  set(elf ${INVITE_DOS_DIR}/${name}.elf)
  set(com ${INVITE_DOS_DIR}/${name}.COM)
  add_custom_command(
    OUTPUT ${elf}
    COMMAND ${CMAKE_CXX_COMPILER} ${INVITE_DOS_LINK_FLAGS} -o ${elf} ${objects}
    DEPENDS ${objects} ${INVITE_DOS_LINKER_SCRIPT}
    COMMENT "Linking DOS program ${name}"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${CMAKE_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${elf}
    VERBATIM)
  set(${target}_ELF ${elf} PARENT_SCOPE)
  set(${target}_COM ${com} PARENT_SCOPE)
  set(${target}_OBJECTS ${own_objects} PARENT_SCOPE)
endfunction()

# What INVITE.COM may carry besides its text and its screens: the code and
# data of the program and the DOS layer, which do not grow with the text.
# Code from g++ -m16 has a size prefix on most instructions, which puts it
# near 1.6 KiB. A screen costs its line table (a 4-byte pointer a line,
# counted as it is) and about 32 bytes more: its Screen (8) and the call in
# main that shows it. A failed write said with its reason and the memory
# check at start add about 0.4 KiB to the layer, which brings the rest to
# about 2 KiB. Telling the screen where a redirected run is adds about 0.6
# KiB more: its words (some 190 bytes) and the code that keeps the run's
# place and writes the line through the BIOS.
set(INVITE_DOS_OVERHEAD_ALLOWANCE 2700)
set(INVITE_DOS_SCREEN_BYTES 32)

invite_dos_program(invite-dos INVITE SOURCES ${INVITE_PRESENTER_SOURCES} ${CMAKE_SOURCE_DIR}/console/dos/main.cpp)
# The object list travels as one argument, its items apart by '|'.
string(REPLACE ";" "|" INVITE_DOS_TEXT_OBJECTS "${invite-dos_OBJECTS}")
# The measurement's arguments; the build reports, the size test checks.
set(INVITE_DOS_SIZE_ARGUMENTS
  -DCOM=${invite-dos_COM} -DELF=${invite-dos_ELF}
  -DTEXT_OBJECTS=${INVITE_DOS_TEXT_OBJECTS} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP}
  -DALLOWANCE=${INVITE_DOS_OVERHEAD_ALLOWANCE} -DSCREEN_BYTES=${INVITE_DOS_SCREEN_BYTES})
set(INVITE_DOS_SIZE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/dos-size.cmake)
set(INVITE_DOS_SIZE_STAMP ${INVITE_DOS_DIR}/INVITE.size)
add_custom_command(
  OUTPUT ${INVITE_DOS_SIZE_STAMP}
  COMMAND ${CMAKE_COMMAND} ${INVITE_DOS_SIZE_ARGUMENTS} -P ${INVITE_DOS_SIZE_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E touch ${INVITE_DOS_SIZE_STAMP}
  DEPENDS ${invite-dos_COM} ${INVITE_DOS_SIZE_SCRIPT}
  VERBATIM)
add_custom_target(invite-dos ALL DEPENDS ${invite-dos_COM} ${INVITE_DOS_SIZE_STAMP})
