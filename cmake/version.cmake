# The release's version, INVITE_VERSION: the top entry of debian/changelog,
# the one place it is written. The manual page, the web page, the package
# and the release files all take it from there.
set(INVITE_CHANGELOG ${CMAKE_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${INVITE_CHANGELOG})
file(STRINGS ${INVITE_CHANGELOG} INVITE_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT INVITE_CHANGELOG_TOP MATCHES "^invite \\(([0-9][0-9A-Za-z.+~]*)\\) ")
  message(FATAL_ERROR "${INVITE_CHANGELOG}: the first line names no version of invite: ${INVITE_CHANGELOG_TOP}")
endif()
set(INVITE_VERSION ${CMAKE_MATCH_1})
