# Shipping as a Unix program: the manual page renders cleanly, and
# `make install` with DESTDIR and PREFIX installs a program and page that work.
add_test(NAME manual-page
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/check-manual ${CMAKE_SOURCE_DIR}/docs/invite.1)
add_test(NAME install
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/check-install
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/install-root)
set_tests_properties(manual-page install PROPERTIES TIMEOUT 300)
