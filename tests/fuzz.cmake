# The key decoder under libFuzzer, with AddressSanitizer and
# UndefinedBehaviorSanitizer. libFuzzer needs clang, so the target is built
# by a command of its own, with the project's warnings; `make test` runs it
# for a bounded number of inputs from the seed corpus, `make fuzz` without end.
# The sanitized build skips it: it is sanitized already.
if(NOT INVITE_WITH_SANITIZERS)
  find_program(INVITE_CLANGXX NAMES clang++-14 clang++ REQUIRED)
  set(KEY_DECODER_FUZZ ${CMAKE_CURRENT_BINARY_DIR}/key_decoder_fuzz)
  set(INVITE_FUZZ_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/key_decoder_fuzz.cpp ${INVITE_CONSOLE_SHARED_SOURCES})
  file(GLOB INVITE_FUZZ_HEADERS ${CMAKE_SOURCE_DIR}/console/*.h)
  add_custom_command(OUTPUT ${KEY_DECODER_FUZZ}
    COMMAND ${INVITE_CLANGXX} -std=c++20 -g -O1
            -fsanitize=fuzzer ${INVITE_SANITIZER_FLAGS}
            ${INVITE_WARNINGS} -I${CMAKE_SOURCE_DIR}/console
            ${INVITE_FUZZ_SOURCES} -o ${KEY_DECODER_FUZZ}
    DEPENDS ${INVITE_FUZZ_SOURCES} ${INVITE_FUZZ_HEADERS}
    COMMENT "Building the key decoder fuzzer with ${INVITE_CLANGXX}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(key_decoder_fuzz ALL DEPENDS ${KEY_DECODER_FUZZ})

  add_test(NAME key-decoder-fuzz
    COMMAND /bin/sh ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/run-fuzzer ${KEY_DECODER_FUZZ}
            ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz-check
            -runs=200000 -max_total_time=150)
  set_tests_properties(key-decoder-fuzz PROPERTIES TIMEOUT 400 ENVIRONMENT FUZZ_FRESH=1)
endif()
