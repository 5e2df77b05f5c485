# The terminal layer under abuse, against the real binary in pseudo-terminals:
# hundreds of faults (signals, stop and continue, break, the terminal or the
# output pipe closing, /dev/full, input ending) planned from a fixed seed,
# and whole runs at other terminal sizes and through resizes, whose bytes
# must be those at 80 x 25. `make soak` runs the faults with fresh seeds.
if(INVITE_WITH_SANITIZERS)
  set(INVITE_ABUSE_RUNS 220)  # the sanitized binary is slower; fewer runs say enough
else()
  set(INVITE_ABUSE_RUNS 880)
endif()
add_test(NAME fault-injection
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/abuse/fault_injection.py
          $<TARGET_FILE:invite> --runs ${INVITE_ABUSE_RUNS})
add_test(NAME terminal-sizes
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/abuse/fault_injection.py
          $<TARGET_FILE:invite> --sizes)
set_tests_properties(fault-injection terminal-sizes PROPERTIES TIMEOUT 600)
