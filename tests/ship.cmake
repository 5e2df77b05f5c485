# Shipping as a Unix program: the manual page renders cleanly, and
# `make install` with DESTDIR and PREFIX installs a program and page that work.
add_test(NAME manual-page
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/check-manual ${CMAKE_SOURCE_DIR}/docs/invite.1)
# Every message and exit status of every build, found in the manual page.
add_test(NAME manual-messages
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/ship/manual_messages.py
          ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/docs/invite.1)
add_test(NAME install
  COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/ship/check-install
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/install-root)
set_tests_properties(manual-page manual-messages install PROPERTIES TIMEOUT 300)

# The pictures in docs/ are what `make pictures` makes today: the screens
# from the program's output, the Latin-1 window, the web page's screens. A
# build without the web page (the sanitizers') has no pictures to check; one
# that should have it and has not fails here.
if(INVITE_WEB AND INVITE_WEB_BUILT)
  add_test(NAME pictures
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/pictures_test.py
            --source ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR})
  set_tests_properties(pictures PROPERTIES TIMEOUT 900)
elseif(INVITE_WEB)
  add_test(NAME pictures COMMAND /bin/sh -c
    "echo 'The pictures test needs the web page built (see the build notice)' >&2; exit 1")
endif()
