# Run once a test program is linked (cmake -P): asks it for its cases and
# writes the CTest file that runs them, one process per GoogleTest suite.
# Starting a process costs more than most cases take (much more under the
# address sanitizer's shadow memory), so cases of a suite share one; a
# suite is also the unit a failure names and `ctest -R` selects.
#
# Reads SETTINGS, written when the build was configured:
#   YV_TL_NAME      the program's target name, the prefix of every test
#   YV_TL_PROGRAM   the program
#   YV_TL_DIR       the folder the tests run in
#   YV_TL_ENV       the environment (NAME=value list) they run with
#   YV_TL_ALONE     cases (Suite.Case) that need a process of their own;
#                   Suite.* gives each case of the suite its own
#   YV_TL_OUTPUT    the CTest file to write
#   YV_TL_WRAP      a command the test processes run under (may be unset)
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

execute_process(COMMAND env ${YV_TL_ENV} ${YV_TL_PROGRAM} --gtest_list_tests
                WORKING_DIRECTORY ${YV_TL_DIR}
                TIMEOUT 120
                RESULT_VARIABLE failed
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors)
if(failed)
  file(REMOVE ${YV_TL_OUTPUT})
  message(FATAL_ERROR "${YV_TL_PROGRAM} did not list its tests (${failed}):\n${listing}${errors}")
endif()

# The listing: a line "Suite." (a comment may follow), then its cases each
# indented by two blanks.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite)
set(alones)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite ${CMAKE_MATCH_1})
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      set(suite)
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    set(case ${CMAKE_MATCH_1})
    if(case MATCHES "^DISABLED_")
      continue()
    endif()
    if("${suite}.${case}" IN_LIST YV_TL_ALONE OR "${suite}.*" IN_LIST YV_TL_ALONE)
      list(APPEND alones "${suite}.${case}")
      continue()
    endif()
    if(NOT DEFINED count_${suite})
      list(APPEND suites ${suite})
      set(count_${suite} 0)
    endif()
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

# A suite's time limit grows with its cases: two minutes for one, half a
# minute for each further case, up to a quarter of an hour.
function(yv_tl_timeout cases out)
  math(EXPR seconds "120 + 30 * (${cases} - 1)")
  if(seconds GREATER 900)
    set(seconds 900)
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

set(wrap)
foreach(item IN LISTS YV_TL_WRAP)
  string(APPEND wrap " [==[${item}]==]")
endforeach()
set(text "# Written by cmake/testlist.cmake after ${YV_TL_NAME} was linked.\n")
macro(yv_tl_add test filter timeout)
  set(command env)
  foreach(item IN LISTS YV_TL_ENV)
    string(APPEND command " [==[${item}]==]")
  endforeach()
  string(APPEND text
    "add_test([==[${test}]==] ${command} ${wrap} [==[${YV_TL_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${YV_TL_DIR}]==] TIMEOUT ${timeout})\n")
endmacro()

foreach(suite IN LISTS suites)
  set(filter "${suite}.*")
  set(exclude)
  foreach(alone IN LISTS YV_TL_ALONE)
    if(alone MATCHES "^(.*)\\.[^.]+$" AND CMAKE_MATCH_1 STREQUAL suite AND alone IN_LIST alones)
      list(APPEND exclude ${alone})
    endif()
  endforeach()
  if(exclude)
    list(JOIN exclude ":" exclude)
    string(APPEND filter ":-${exclude}")
  endif()
  yv_tl_timeout(${count_${suite}} timeout)
  yv_tl_add("${YV_TL_NAME}/${suite}" "${filter}" ${timeout})
endforeach()
foreach(alone IN LISTS alones)
  yv_tl_add("${YV_TL_NAME}/${alone}" "${alone}" 120)
endforeach()

file(WRITE ${YV_TL_OUTPUT} "${text}")
