# The web page in headless Chromium, opened from file:// with the network
# off; keys, wheel and touch are the browser's own input events. And in
# Firefox ESR, driven through WebDriver BiDi by puppeteer-core, which npm
# installs into the build folder as tests/web/firefox/package-lock.json
# pins it. The Chromium groups are the package web_test/, a module each.
# Missing the page (the build's tools) or a browser is a failure
# here, not a skip.
if(NOT INVITE_WEB)
  return()
endif()
set(INVITE_WEB_TEST /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/web_test)
if(NOT INVITE_WEB_BUILT)
  add_test(NAME web_tools COMMAND /bin/sh -c
    "echo 'The web tests need the page built: apt-get install ${INVITE_WEB_PACKAGES} chromium chromium-driver python3-selenium python3-pil' >&2; exit 1")
  return()
endif()
foreach(group screens keys stream touch focus scales access rest calm policy modem captions)
  add_test(NAME web_${group}
           COMMAND ${INVITE_WEB_TEST} ${group} --page ${INVITE_WEB_PAGE}
                   --layout ${INVITE_SCREEN_LAYOUT_JSON} --native $<TARGET_FILE:invite>)
  set_tests_properties(web_${group} PROPERTIES TIMEOUT 600)
endforeach()
# What visitors meet in a browser with a window, on a virtual display: the
# page at rest, the calm stream, the served policy, the modem speed.
find_program(INVITE_XVFB_RUN xvfb-run)
foreach(group rest calm policy modem)
  if(INVITE_XVFB_RUN)
    add_test(NAME web_${group}_headed
             COMMAND ${INVITE_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                     ${INVITE_WEB_TEST} ${group} --headed --page ${INVITE_WEB_PAGE}
                     --layout ${INVITE_SCREEN_LAYOUT_JSON} --native $<TARGET_FILE:invite>)
  else()
    add_test(NAME web_${group}_headed COMMAND /bin/sh -c "echo 'The headed web tests need xvfb-run: apt-get install xvfb' >&2; exit 1")
  endif()
  set_tests_properties(web_${group}_headed PROPERTIES TIMEOUT 600)
endforeach()
# The modem's timing is held to a frame or two: alone, as the stream's watch.
set_tests_properties(web_modem web_modem_headed PROPERTIES RUN_SERIAL TRUE)

# The look against DOSBox's: screen 1 in the page and in DOSBox.
if(TARGET invite-dos)
  add_test(NAME web_against_dosbox
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/web_dosbox.py --page ${INVITE_WEB_PAGE}
                   --com ${invite-dos_COM})
  set_tests_properties(web_against_dosbox PROPERTIES TIMEOUT 600)
endif()
# The stream's long-task watch reads the wall clock: alone, so that the
# other tests' compiles and programs do not stretch the page's tasks.
set_tests_properties(web_stream PROPERTIES RUN_SERIAL TRUE)

# puppeteer-core comes from npm by cmake/web.cmake's web-firefox-driver.
if(NOT TARGET web-firefox-driver)
  add_test(NAME web_firefox COMMAND /bin/sh -c
    "echo 'The Firefox test needs node and npm: apt-get install nodejs npm firefox-esr' >&2; exit 1")
  return()
endif()
set(INVITE_FIREFOX_TEST ${INVITE_NODE} ${CMAKE_CURRENT_LIST_DIR}/firefox_test.mjs --page ${INVITE_WEB_PAGE}
    --layout ${INVITE_SCREEN_LAYOUT_JSON} --modules ${INVITE_FIREFOX_NPM_DIR} --native $<TARGET_FILE:invite>)
add_test(NAME web_firefox COMMAND ${INVITE_FIREFOX_TEST})
set_tests_properties(web_firefox PROPERTIES TIMEOUT 600)
# What visitors meet, in Firefox with a window on a virtual display.
if(INVITE_XVFB_RUN)
  add_test(NAME web_firefox_headed
           COMMAND ${INVITE_XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${INVITE_FIREFOX_TEST} --headed 1 --only visitors)
else()
  add_test(NAME web_firefox_headed COMMAND /bin/sh -c "echo 'The headed web tests need xvfb-run: apt-get install xvfb' >&2; exit 1")
endif()
set_tests_properties(web_firefox_headed PROPERTIES TIMEOUT 600)
