# The tmux server of the POSIX tests' own (tmux_server.h), a library of the
# tests that the stream benchmark links too.
include_guard(GLOBAL)
add_library(tmux-server STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/tmux_server.cpp)
