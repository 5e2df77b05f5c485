# The manual page, installed beside the program: PREFIX/share/man/man1.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/docs/invite.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
