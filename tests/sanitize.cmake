# The whole test suite once more, in a separate build with AddressSanitizer
# and UndefinedBehaviorSanitizer. Any report fails it, including one from a
# program a test started and whose exit status nobody looked at. Not
# registered inside that build itself, so it never recurses.
if(NOT INVITE_WITH_SANITIZERS)
  add_test(NAME sanitizers
    COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/sanitize/run-sanitized
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/asan)
  # Alone, so that its compile does not starve the tests that run programs
  # against time bounds.
  set_tests_properties(sanitizers PROPERTIES TIMEOUT 2400 RUN_SERIAL TRUE)
endif()
