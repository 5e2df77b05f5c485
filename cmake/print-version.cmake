# Prints the release's version: cmake -P cmake/print-version.cmake
set(CMAKE_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
include(${CMAKE_CURRENT_LIST_DIR}/version.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${INVITE_VERSION})
