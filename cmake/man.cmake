# The manual page, installed beside the program: PREFIX/share/man/man1. The
# page's source field (its footer) names the release: docs/invite.1 with
# "invite" there becomes build/man/invite.1 with "invite VERSION".
include(GNUInstallDirs)
set(INVITE_MANUAL_SOURCE ${CMAKE_SOURCE_DIR}/docs/invite.1)
set(INVITE_MANUAL ${CMAKE_BINARY_DIR}/man/invite.1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${INVITE_MANUAL_SOURCE})
file(READ ${INVITE_MANUAL_SOURCE} INVITE_MANUAL_TEXT)
string(REGEX REPLACE "\n\\.TH INVITE 1 ([0-9-]+) invite " "\n.TH INVITE 1 \\1 \"invite ${INVITE_VERSION}\" "
       INVITE_MANUAL_VERSIONED "${INVITE_MANUAL_TEXT}")
if(INVITE_MANUAL_VERSIONED STREQUAL INVITE_MANUAL_TEXT)
  message(FATAL_ERROR "${INVITE_MANUAL_SOURCE}: no .TH line with the source field invite")
endif()
file(CONFIGURE OUTPUT ${INVITE_MANUAL} CONTENT "${INVITE_MANUAL_VERSIONED}" @ONLY)
install(FILES ${INVITE_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
