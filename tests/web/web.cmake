# The web page in headless Chromium, opened from file:// with the network
# off; the keys are the browser's own key events. Missing the page (the
# build's tools) or the browser is a failure here, not a skip.
if(NOT INVITE_WEB)
  return()
endif()
set(INVITE_WEB_TEST /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/web_test.py)
if(NOT INVITE_WEB_BUILT)
  add_test(NAME web_tools COMMAND /bin/sh -c
    "echo 'The web tests need the page built: apt-get install ${INVITE_WEB_PACKAGES} chromium chromium-driver python3-selenium' >&2; exit 1")
  return()
endif()
foreach(group screens keys stream touch focus scales access)
  add_test(NAME web_${group}
           COMMAND ${INVITE_WEB_TEST} ${group} --page ${INVITE_WEB_PAGE}
                   --layout ${INVITE_SCREEN_LAYOUT_JSON} --native $<TARGET_FILE:invite>)
  set_tests_properties(web_${group} PROPERTIES TIMEOUT 600)
endforeach()
# The stream's long-task watch reads the wall clock: alone, so that the
# other tests' compiles and programs do not stretch the page's tasks.
set_tests_properties(web_stream PROPERTIES RUN_SERIAL TRUE)
