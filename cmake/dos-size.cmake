# Measures INVITE.COM against its size budget. Run as
#   cmake -DCOM=INVITE.COM -DELF=INVITE.elf -DTEXT_OBJECTS=a.o|b.o
#         -DNM=nm -DOBJDUMP=objdump -DALLOWANCE=n -DSCREEN_BYTES=n [-DCHECK=ON]
#         -P dos-size.cmake
# The constant text is counted where it ends up, byte for byte: every screen
# line is one text::cp437<...> object in the linked program (its CP437 bytes
# and the terminating zero, once however often it is used), and every plain
# string literal of the presenter lies in the merged-string sections of its
# objects. Each screen's table of line pointers grows with its lines, and
# each screen costs SCREEN_BYTES more (its Screen and the call that shows
# it), so the budget is the text, the tables and that much a screen, plus
# the allowance for the rest: code and data that do not grow with the text.
# With CHECK, going over the budget fails.
foreach(variable COM ELF TEXT_OBJECTS NM OBJDUMP ALLOWANCE SCREEN_BYTES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "dos-size.cmake needs -D${variable}=...")
  endif()
endforeach()

file(SIZE "${COM}" com_bytes)
string(REPLACE "|" ";" TEXT_OBJECTS "${TEXT_OBJECTS}")

execute_process(COMMAND "${NM}" -S --defined-only "${ELF}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${ELF}")
endif()
# The symbols of nm's listing ("address size type name") whose name matches
# `pattern`: their sizes added up, and how many there are.
function(sum_symbols pattern bytes_variable count_variable)
  set(bytes 0)
  set(count 0)
  string(REGEX MATCHALL "[0-9a-f]+ [0-9a-f]+ [A-Za-z] ${pattern}[^\n]*" found "${symbols}")
  foreach(symbol ${found})
    string(REGEX REPLACE "^[0-9a-f]+ ([0-9a-f]+) .*" "\\1" size "${symbol}")
    math(EXPR bytes "${bytes} + 0x${size}")
    math(EXPR count "${count} + 1")
  endforeach()
  set(${bytes_variable} ${bytes} PARENT_SCOPE)
  set(${count_variable} ${count} PARENT_SCOPE)
endfunction()

sum_symbols("_ZN4text5cp437I" line_bytes line_count)
# The screens' tables of line pointers, screen_N_lines.
sum_symbols("[^\n]*screen_[0-9]+_lines" table_bytes screen_count)

set(literal_bytes 0)
foreach(object ${TEXT_OBJECTS})
  execute_process(COMMAND "${OBJDUMP}" -h "${object}"
                  OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
  endif()
  # .rodata.str1.1, or .rodata.<function>.str1.1 with -ffunction-sections
  string(REGEX MATCHALL "\\.rodata(\\.[^ ]*)?\\.str[0-9][^ ]* +[0-9a-f]+" strings "${sections}")
  foreach(section ${strings})
    string(REGEX REPLACE ".* +([0-9a-f]+)$" "\\1" size "${section}")
    math(EXPR literal_bytes "${literal_bytes} + 0x${size}")
  endforeach()
endforeach()

math(EXPR text_bytes "${line_bytes} + ${literal_bytes}")
math(EXPR screens_bytes "${table_bytes} + ${screen_count} * ${SCREEN_BYTES}")
math(EXPR budget "${text_bytes} + ${screens_bytes} + ${ALLOWANCE}")
math(EXPR overhead "${com_bytes} - ${text_bytes} - ${screens_bytes}")
get_filename_component(name "${COM}" NAME)
message("${name}: ${com_bytes} bytes; CP437 constant text: ${text_bytes} bytes "
        "(${line_count} screen lines ${line_bytes}, other literals ${literal_bytes}); "
        "${screen_count} screens: tables ${table_bytes} + ${screen_count} x ${SCREEN_BYTES}; "
        "the rest ${overhead} bytes; budget text + screens + ${ALLOWANCE} = ${budget} bytes")

if(line_count EQUAL 0 OR screen_count EQUAL 0)
  message(FATAL_ERROR "no screen lines or tables found in ${ELF}: the measurement has lost its target")
endif()
if(CHECK AND com_bytes GREATER budget)
  message(FATAL_ERROR "${name} is ${com_bytes} bytes, over its budget of ${budget}")
endif()
