# build/web/invite.html: the presenter sources, unchanged, with the web
# console layer, compiled by clang for wasm32 without a C library (as the
# DOS build is built freestanding), linked by wasm-ld, and rewritten by
# Binaryen's Asyncify pass so that the blocking key read and the stream's
# pauses can return to the browser. The page inlines the module, the text
# mode's facts from the C++ headers (written by invite-page-facts, built for
# this machine) and the VGA font from fonts-pc.
option(INVITE_WEB "Build build/web/invite.html" ON)
if(NOT INVITE_WEB)
  return()
endif()

set(INVITE_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(INVITE_WEB_PAGE ${INVITE_WEB_DIR}/invite.html)
set(INVITE_WEB_SOURCE_DIR ${CMAKE_SOURCE_DIR}/console/web)
# The page's script, room by room, in the order it is put together: each
# room uses only those before it (the page last, which starts it all).
set(INVITE_WEB_SCRIPT_ROOMS address screen paint layout caption keys bell run words reader modem page)
set(INVITE_WEB_SCRIPTS)
foreach(room ${INVITE_WEB_SCRIPT_ROOMS})
  list(APPEND INVITE_WEB_SCRIPTS ${INVITE_WEB_SOURCE_DIR}/page/${room}.js)
endforeach()
list(TRANSFORM INVITE_WEB_SCRIPTS PREPEND --script= OUTPUT_VARIABLE INVITE_WEB_SCRIPT_ARGUMENTS)
set(INVITE_WEB_PACKAGES "clang lld binaryen fonts-pc python3")

find_program(INVITE_WEB_CLANG NAMES clang++ clang++-14)
find_program(INVITE_WEB_WASM_LD NAMES wasm-ld wasm-ld-14)
find_program(INVITE_WEB_WASM_OPT wasm-opt)
find_program(INVITE_WEB_PYTHON NAMES python3)
# The VGA font, the page's one setting for it: a TrueType file, by its name
# in fonts-pc's folder or by its path. The page takes the family from the
# font, and the build stops if the font's cell is not the text mode's.
# A value left at the default follows the default when it changes here.
set(INVITE_WEB_FONT_DEFAULT Px_IBM_VGA9.ttf)
if(NOT DEFINED CACHE{INVITE_WEB_FONT} OR "${INVITE_WEB_FONT}" STREQUAL "${INVITE_WEB_FONT_USED_DEFAULT}")
  set(INVITE_WEB_FONT ${INVITE_WEB_FONT_DEFAULT} CACHE STRING
      "The page's VGA font: a TrueType file in fonts-pc's folder, or its path; its cell must be the text mode's" FORCE)
endif()
set(INVITE_WEB_FONT_USED_DEFAULT ${INVITE_WEB_FONT_DEFAULT} CACHE INTERNAL "")
# Looked up afresh at every configure, never kept.
set(INVITE_WEB_FONT_PATH)
if(IS_ABSOLUTE "${INVITE_WEB_FONT}")
  set(INVITE_WEB_FONT_CANDIDATES "${INVITE_WEB_FONT}")
else()
  set(INVITE_WEB_FONT_CANDIDATES /usr/share/fonts/pc/${INVITE_WEB_FONT} /usr/share/fonts/truetype/pc/${INVITE_WEB_FONT})
endif()
foreach(candidate ${INVITE_WEB_FONT_CANDIDATES})
  if(NOT INVITE_WEB_FONT_PATH AND EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
    set(INVITE_WEB_FONT_PATH "${candidate}")
  endif()
endforeach()
# A font of one's own choice that is not there is a mistake, not a page
# skipped for want of fonts-pc.
if(NOT INVITE_WEB_FONT_PATH AND NOT INVITE_WEB_FONT STREQUAL INVITE_WEB_FONT_DEFAULT)
  message(FATAL_ERROR "INVITE_WEB_FONT: no font file ${INVITE_WEB_FONT} (looked for ${INVITE_WEB_FONT_CANDIDATES})")
endif()

set(INVITE_WEB_MISSING)
foreach(need CLANG:clang++ WASM_LD:wasm-ld WASM_OPT:wasm-opt PYTHON:python3 FONT_PATH:${INVITE_WEB_FONT})
  string(REPLACE ":" ";" need ${need})
  list(GET need 0 variable)
  list(GET need 1 name)
  if(NOT INVITE_WEB_${variable})
    list(APPEND INVITE_WEB_MISSING ${name})
  endif()
endforeach()
if(INVITE_WEB_CLANG AND NOT INVITE_WEB_MISSING)
  # A clang built without the WebAssembly back end cannot make the module.
  execute_process(COMMAND ${INVITE_WEB_CLANG} --target=wasm32 -x c++ -c -o /dev/null -
                  INPUT_FILE /dev/null RESULT_VARIABLE INVITE_WEB_CLANG_RESULT
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT INVITE_WEB_CLANG_RESULT EQUAL 0)
    list(APPEND INVITE_WEB_MISSING "clang's wasm32 target")
  endif()
endif()
if(INVITE_WEB_MISSING)
  string(REPLACE ";" ", " INVITE_WEB_MISSING_TEXT "${INVITE_WEB_MISSING}")
  add_custom_target(invite-web ALL
    COMMAND ${CMAKE_COMMAND} -E echo
            "Web page skipped: missing ${INVITE_WEB_MISSING_TEXT} (apt-get install ${INVITE_WEB_PACKAGES})"
    VERBATIM)
  add_custom_target(bench-web COMMAND ${CMAKE_COMMAND} -E echo "Page benchmark skipped: the page is not built" VERBATIM)
  add_custom_target(bench-web-idle COMMAND ${CMAKE_COMMAND} -E echo "Idle page benchmark skipped: the page is not built" VERBATIM)
  return()
endif()

execute_process(COMMAND ${INVITE_WEB_CLANG} -print-resource-dir
                OUTPUT_VARIABLE INVITE_WEB_CLANG_RESOURCES OUTPUT_STRIP_TRAILING_WHITESPACE)

set(INVITE_WEB_CXX_FLAGS
  --target=wasm32 -std=c++20 -O2
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fvisibility=hidden -ffunction-sections -fdata-sections
  # Copies become memory.copy rather than calls to a memcpy there is none of.
  -mbulk-memory
  -nostdinc -isystem ${INVITE_WEB_CLANG_RESOURCES}/include
  ${INVITE_WARNINGS})
set(INVITE_WEB_LINK_FLAGS
  --no-entry --gc-sections --strip-all --fatal-warnings
  -z stack-size=65536 --initial-memory=262144 --max-memory=262144
  --export-if-defined=__wasm_call_ctors)
# The imports that wait: Asyncify instruments only what can reach them.
set(INVITE_WEB_ASYNC_IMPORTS env.invite_wait_key,env.invite_yield,env.invite_wait_line)

# The text mode's facts and the code page, for the page and its tests.
add_executable(invite-page-facts ${INVITE_WEB_SOURCE_DIR}/page_facts.cpp)
set(INVITE_WEB_FACTS ${INVITE_WEB_DIR}/page-facts.json)
add_custom_command(
  OUTPUT ${INVITE_WEB_FACTS}
  COMMAND invite-page-facts > ${INVITE_WEB_FACTS}
  DEPENDS invite-page-facts
  COMMENT "Writing the text mode's facts for the page"
  VERBATIM)

# The font the setting names, copied into the build when it differs from
# the copy there: a change of setting, or of the file, is a newer copy, and
# the pages are put together again.
set(INVITE_WEB_FONT_COPY ${INVITE_WEB_DIR}/font.ttf)
configure_file(${INVITE_WEB_FONT_PATH} ${INVITE_WEB_FONT_COPY} COPYONLY)

# The run's shape (its stages and which key read waits in each), from the
# presenter itself, so that the page can tell a visitor which stage it is at;
# and the English captions for those stages.
set(INVITE_WEB_RUN_SHAPE ${INVITE_WEB_DIR}/run-shape.json)
add_custom_command(
  OUTPUT ${INVITE_WEB_RUN_SHAPE}
  COMMAND invite-facts screens > ${INVITE_WEB_RUN_SHAPE}
  DEPENDS invite-facts
  COMMENT "Writing the run's shape for the page"
  VERBATIM)
set(INVITE_WEB_CAPTIONS ${INVITE_WEB_SOURCE_DIR}/captions.json)

# A page from a program: its sources with the web console layer, compiled
# for wasm32, linked, made able to wait by Asyncify and put into the page.
# Sets <name>_PAGE.
function(invite_web_page name page)
  set(sources ${ARGN} ${INVITE_WEB_SOURCES} ${INVITE_CONSOLE_SHARED_SOURCES})
  set(dir ${INVITE_WEB_DIR}/${name})
  set(objects)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(object ${dir}/obj/${relative}.o)
    get_filename_component(object_dir ${object} DIRECTORY)
    file(MAKE_DIRECTORY ${object_dir})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${INVITE_WEB_CLANG} ${INVITE_WEB_CXX_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Building WebAssembly object ${name}/${relative}.o"
      VERBATIM COMMAND_EXPAND_LISTS)
    list(APPEND objects ${object})
  endforeach()
  set(linked ${dir}/${name}.linked.wasm)
  set(wasm ${dir}/${name}.wasm)
  add_custom_command(
    OUTPUT ${linked}
    COMMAND ${INVITE_WEB_WASM_LD} ${INVITE_WEB_LINK_FLAGS} -o ${linked} ${objects}
    DEPENDS ${objects}
    COMMENT "Linking the WebAssembly module ${name}"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_command(
    OUTPUT ${wasm}
    COMMAND ${INVITE_WEB_WASM_OPT} --enable-bulk-memory --asyncify
            --pass-arg=asyncify-imports@${INVITE_WEB_ASYNC_IMPORTS}
            # Nothing that waits is called through a pointer (the formatter's
            # output is): only the direct calls that lead to a wait are rewritten.
            --pass-arg=asyncify-ignore-indirect -O2
            ${linked} -o ${wasm}
    DEPENDS ${linked}
    COMMENT "Asyncify: the waits of ${name} return to the browser"
    VERBATIM)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${INVITE_WEB_PYTHON} ${INVITE_WEB_SOURCE_DIR}/make_page.py
            --template ${INVITE_WEB_SOURCE_DIR}/invite.html.in
            ${INVITE_WEB_SCRIPT_ARGUMENTS}
            --wasm ${wasm}
            --font ${INVITE_WEB_FONT_COPY}
            --version ${INVITE_VERSION}
            --facts ${INVITE_WEB_FACTS}
            --run-shape ${INVITE_WEB_RUN_SHAPE}
            --captions ${INVITE_WEB_CAPTIONS}
            --out ${page}
    DEPENDS ${INVITE_WEB_SOURCE_DIR}/make_page.py ${INVITE_WEB_SOURCE_DIR}/vga_font.py
            ${INVITE_WEB_SOURCE_DIR}/invite.html.in
            ${INVITE_WEB_SCRIPTS} ${INVITE_CHANGELOG} ${wasm} ${INVITE_WEB_FONT_COPY} ${INVITE_WEB_FACTS}
            ${INVITE_WEB_RUN_SHAPE} ${INVITE_WEB_CAPTIONS}
    COMMENT "Putting ${page} together"
    VERBATIM)
endfunction()

invite_web_page(invite ${INVITE_WEB_PAGE} ${INVITE_PRESENTER_SOURCES})

# The page's own Content-Security-Policy as a web server's header line, for
# a sysop who serves the page (README, "The web page").
set(INVITE_WEB_POLICY ${INVITE_WEB_DIR}/invite-csp.txt)
add_custom_command(
  OUTPUT ${INVITE_WEB_POLICY}
  COMMAND ${INVITE_WEB_PYTHON} ${INVITE_WEB_SOURCE_DIR}/page_policy.py ${INVITE_WEB_PAGE} ${INVITE_WEB_POLICY}
  DEPENDS ${INVITE_WEB_SOURCE_DIR}/page_policy.py ${INVITE_WEB_SOURCE_DIR}/make_page.py ${INVITE_WEB_PAGE}
  COMMENT "Writing the page's policy as a header line"
  VERBATIM)
add_custom_target(invite-web ALL DEPENDS ${INVITE_WEB_PAGE} ${INVITE_WEB_POLICY})
set(INVITE_WEB_BUILT TRUE)

# The page's part of `make bench`: its stream against the same page's
# screen fed the same lines in large writes by a program of the bench's
# own (bench/web_screen_limit.cpp, not part of the invitation's page).
set(INVITE_WEB_LIMIT_PAGE ${INVITE_WEB_DIR}/bench-screen-limit.html)
invite_web_page(screen-limit ${INVITE_WEB_LIMIT_PAGE} ${CMAKE_SOURCE_DIR}/bench/web_screen_limit.cpp)
add_custom_target(bench-web-limit DEPENDS ${INVITE_WEB_LIMIT_PAGE})
set(INVITE_WEB_BENCH_ROUNDS 5 CACHE STRING "Rounds of the page's stream benchmark")
set(INVITE_WEB_BENCH_SECONDS 3 CACHE STRING "Seconds each of the page's streams is counted")
add_custom_target(bench-web
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/web_stream_rate.py --page ${INVITE_WEB_PAGE}
          --limit-page ${INVITE_WEB_LIMIT_PAGE}
          --rounds ${INVITE_WEB_BENCH_ROUNDS} --seconds ${INVITE_WEB_BENCH_SECONDS}
  DEPENDS invite-web bench-web-limit
  USES_TERMINAL
  VERBATIM)

# puppeteer-core, which drives Firefox for the tests and the benchmark, as
# tests/web/firefox/package-lock.json pins it, installed by npm into the
# build folder (with the tests, by `make`), npm's cache and logs there too.
find_program(INVITE_NODE node)
find_program(INVITE_NPM npm)
if(INVITE_NODE AND INVITE_NPM)
  set(INVITE_FIREFOX_NPM_DIR ${INVITE_WEB_DIR}/firefox-npm)
  set(INVITE_FIREFOX_LOCK_DIR ${CMAKE_SOURCE_DIR}/tests/web/firefox)
  file(MAKE_DIRECTORY ${INVITE_FIREFOX_NPM_DIR})
  add_custom_command(
    OUTPUT ${INVITE_FIREFOX_NPM_DIR}/node_modules/puppeteer-core/package.json
    COMMAND ${CMAKE_COMMAND} -E copy ${INVITE_FIREFOX_LOCK_DIR}/package.json
            ${INVITE_FIREFOX_LOCK_DIR}/package-lock.json ${INVITE_FIREFOX_NPM_DIR}
    COMMAND ${INVITE_NPM} ci --ignore-scripts --no-audit --no-fund --loglevel=error --no-update-notifier
            --cache ${INVITE_FIREFOX_NPM_DIR}/npm-cache
    COMMAND ${CMAKE_COMMAND} -E touch ${INVITE_FIREFOX_NPM_DIR}/node_modules/puppeteer-core/package.json
    DEPENDS ${INVITE_FIREFOX_LOCK_DIR}/package.json ${INVITE_FIREFOX_LOCK_DIR}/package-lock.json
    WORKING_DIRECTORY ${INVITE_FIREFOX_NPM_DIR}
    COMMENT "npm ci: puppeteer-core for Firefox, as its lock file pins it"
    VERBATIM)
  if(INVITE_TESTS)
    set(INVITE_FIREFOX_DRIVER_ALL ALL)
  endif()
  add_custom_target(web-firefox-driver ${INVITE_FIREFOX_DRIVER_ALL}
                    DEPENDS ${INVITE_FIREFOX_NPM_DIR}/node_modules/puppeteer-core/package.json)
endif()

# The page at rest against about:blank (`make bench`), in Chromium and in
# Firefox, each with a window on a virtual display.
find_program(INVITE_WEB_XVFB_RUN xvfb-run)
set(INVITE_WEB_IDLE_ROUNDS 3 CACHE STRING "Rounds of the page's idle benchmark")
if(INVITE_WEB_XVFB_RUN)
  set(INVITE_WEB_IDLE_DISPLAY ${INVITE_WEB_XVFB_RUN} -a -s "-screen 0 1280x1024x24")
  set(INVITE_WEB_IDLE_HEADED --headed)
endif()
set(INVITE_WEB_IDLE_COMMANDS
  COMMAND ${INVITE_WEB_IDLE_DISPLAY} /usr/bin/python3 ${CMAKE_SOURCE_DIR}/bench/web_idle.py --page ${INVITE_WEB_PAGE}
          --rounds ${INVITE_WEB_IDLE_ROUNDS} ${INVITE_WEB_IDLE_HEADED})
set(INVITE_WEB_IDLE_DEPENDS invite-web)
if(INVITE_WEB_XVFB_RUN AND TARGET web-firefox-driver)
  list(APPEND INVITE_WEB_IDLE_COMMANDS
    COMMAND ${INVITE_WEB_IDLE_DISPLAY} ${INVITE_NODE} ${CMAKE_SOURCE_DIR}/bench/web_idle_firefox.mjs
            --page ${INVITE_WEB_PAGE} --modules ${INVITE_FIREFOX_NPM_DIR} --rounds ${INVITE_WEB_IDLE_ROUNDS})
  list(APPEND INVITE_WEB_IDLE_DEPENDS web-firefox-driver)
else()
  list(APPEND INVITE_WEB_IDLE_COMMANDS COMMAND ${CMAKE_COMMAND} -E echo
       "Firefox's idle benchmark skipped: it needs xvfb-run, node and npm (apt-get install xvfb nodejs npm)")
endif()
add_custom_target(bench-web-idle ${INVITE_WEB_IDLE_COMMANDS}
  DEPENDS ${INVITE_WEB_IDLE_DEPENDS}
  USES_TERMINAL
  VERBATIM COMMAND_EXPAND_LISTS)
