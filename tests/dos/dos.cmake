# The DOS build run in DOSBox (headless, each run bounded in time): INVITE.COM
# against the native build, and PROBE.COM, built with the same start-up code
# and console layer, for the parts the invitation's output cannot show.
if(NOT TARGET invite-dos)
  return()
endif()

invite_dos_program(dos-probe PROBE SOURCES ${CMAKE_CURRENT_LIST_DIR}/dos_probe.cpp)
add_custom_target(dos-probe ALL DEPENDS ${dos-probe_COM})

set(DOSBOX_TEST /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/dosbox_test.py)
add_test(NAME dos_output_matches_native
         COMMAND ${DOSBOX_TEST} output ${invite-dos_COM} $<TARGET_FILE:invite>)
foreach(check clear write break status time input cpu)
  add_test(NAME dos_${check} COMMAND ${DOSBOX_TEST} ${check} ${dos-probe_COM})
endforeach()
# A full floppy image as A: (made by mtools), and a hole in memory that a
# resident PROBE.COM leaves.
foreach(check full memory)
  add_test(NAME dos_${check}
           COMMAND ${DOSBOX_TEST} ${check} ${invite-dos_COM} ${dos-probe_COM} $<TARGET_FILE:invite>)
endforeach()
# Keys from a keyboard: DOSBox in an X server of its own, typed into by
# xdotool.
add_test(NAME dos_keyboard
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/dosbox_keys.py
                 ${invite-dos_COM} ${dos-probe_COM} $<TARGET_FILE:invite> $<TARGET_FILE:invite-facts>)
set_tests_properties(dos_keyboard PROPERTIES TIMEOUT 600)
add_test(NAME dos_size_budget
         COMMAND ${CMAKE_COMMAND} ${INVITE_DOS_SIZE_ARGUMENTS} -DCHECK=ON -P ${INVITE_DOS_SIZE_SCRIPT})
set_tests_properties(dos_output_matches_native dos_clear dos_write dos_break dos_status dos_time
                     dos_input dos_cpu dos_full dos_memory
                     PROPERTIES TIMEOUT 180)
