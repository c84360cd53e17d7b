# Build conventions shared by every folder.
#
# Each folder is one static library named after its path (base/rtl -> base_rtl).
# Executables link every library whole-archive so that objects which only
# register themselves from static initialisers are never dropped.

# Source paths in assertion texts start at the checkout. The compiler cache
# hands the compiler paths relative to the build folder, so map that form too.
file(RELATIVE_PATH YV_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" YV_SOURCE_FROM_BUILD "${YV_SOURCE_FROM_BUILD}")
set(YV_COMMON_OPTIONS -Wall -Wextra -ffp-contract=off
    "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/="
    "-fmacro-prefix-map=${YV_SOURCE_FROM_BUILD}/=")
if(YV_WERROR)
  list(APPEND YV_COMMON_OPTIONS -Werror)
endif()
# A program records only the shared libraries it calls.
add_link_options(-Wl,--as-needed)
# The static libraries only carry objects to this build's own programs:
# thin archives (paths to the objects, not copies) written with their
# index in one pass save a copy and a run of ranlib per library.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcsT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qsT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "")
endforeach()
if(YV_SANITIZE)
  list(APPEND YV_COMMON_OPTIONS -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers find as much at -O1, which compiles much faster than -O2;
  # their reports need lines, not full debug information.
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO RELEASE)
      string(REGEX REPLACE "-O[23s]" "-O1" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
      if(CMAKE_${lang}_COMPILER_ID STREQUAL "Clang")
        string(REGEX REPLACE "(^| )-g( |$)" "\\1-gline-tables-only\\2"
               CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
      endif()
    endforeach()
  endforeach()
endif()
# CI reads lines and function names from a failure, never variables:
# line tables alone take a third off a test unit's compile time under g++.
option(YV_LINE_INFO "Debug information for lines only (faster to build)" OFF)
if(YV_LINE_INFO AND NOT YV_SANITIZE)
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      if(CMAKE_${lang}_COMPILER_ID STREQUAL "Clang")
        set(lines -gline-tables-only)
      else()
        set(lines -g1)
      endif()
      string(REGEX REPLACE "(^| )-g( |$)" "\\1${lines}\\2"
             CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()
if(YV_TSAN)
  list(APPEND YV_COMMON_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Precompiled headers (g++ only): one for the libraries and one for the test
# programs, each built once and reused by every target. Clang's precompiled
# headers name the checkout they were built in, so the compiler cache could
# not share them between checkouts; clang builds go without. Off unless
# asked for: with them g++ 12 reports -Warray-bounds in std::string's
# operator+ inlined into a test (a false report it does not give without).
option(YV_PCH "Precompiled headers where the compiler cache can share them" OFF)
set(YV_PCH_ON OFF)
if(YV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(YV_PCH_ON ON)
endif()
set(YV_PCH_LIB_HEADERS <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib>
    <cstring> <memory> <mutex> <new> <string> <thread> <vector>
    <base/os/exe/errdump/errassert.h> <base/rtl/log.h>)
set(YV_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h> <functional> <random>
    ${YV_PCH_LIB_HEADERS})

# Makes the target that builds the precompiled header `host` from `headers`
# once, for the others to reuse.
function(yv_pch_host host)
  set(source ${CMAKE_BINARY_DIR}/pch/${host}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own unit.\n")
  add_library(${host} STATIC ${source})
  target_include_directories(${host} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${host} PRIVATE ${YV_COMMON_OPTIONS})
  target_precompile_headers(${host} PRIVATE ${ARGN})
endfunction()

# Gives `target` the precompiled header of its kind (LIB or TEST).
function(yv_use_pch target kind)
  if(NOT YV_PCH_ON)
    return()
  endif()
  if(kind STREQUAL "TEST")
    if(NOT TARGET yv_pch_test)
      yv_pch_host(yv_pch_test ${YV_PCH_TEST_HEADERS})
      # Built as the test programs are, or they could not reuse it.
      yv_test_options(options)
      set_target_properties(yv_pch_test PROPERTIES COMPILE_OPTIONS "${options}")
      target_link_libraries(yv_pch_test PRIVATE GTest::gmock GTest::gtest)
    endif()
    target_precompile_headers(${target} REUSE_FROM yv_pch_test)
  else()
    if(NOT TARGET yv_pch_lib)
      yv_pch_host(yv_pch_lib ${YV_PCH_LIB_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM yv_pch_lib)
  endif()
endfunction()

# Unity builds are chosen per folder (UNITY in yv_folder, yv_library or
# yv_test). Most of a unit's time goes to the headers it shares with its
# neighbours (a test's to the test framework), so units of a target are
# compiled in groups of up to eight. cmake/unitygroups.py puts together only
# units whose file-local names, macros and using-directives cannot clash;
# UNITY_EXCLUDE names units that must keep a translation unit of their own
# all the same. The groups are made when the build is configured, as
# tools/build.sh does every time: each target's units are noted here and
# every target is grouped in one run of the script once all folders are
# read (a run per target cost the configure most of its time).
#
# The group's sources are written here rather than by CMake's UNITY_BUILD,
# which includes each unit by its absolute path: a group includes its units
# by their path below the checkout (on every unit's include path), so that
# a clone in another folder compiles the very same text and hits the
# compiler cache. A group's file is rewritten only when its text changes.
option(YV_UNITY "Unity builds for the folders that ask for them" ON)
find_program(YV_UNITY_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(YV_UNITY_BATCH 8)
function(yv_use_unity target)
  if(NOT YV_UNITY OR NOT YV_UNITY_PYTHON)
    return()
  endif()
  set(excluded)
  foreach(source ${ARGN})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND excluded ${source})
  endforeach()
  get_target_property(sources ${target} SOURCES)
  set(units)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${source} NORMALIZE in_checkout)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} NORMALIZE generated)
    if(source MATCHES "\\.cpp$" AND in_checkout AND NOT generated AND NOT source IN_LIST excluded)
      list(APPEND units ${source})
    endif()
  endforeach()
  if(NOT units)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY YV_UNITY_TARGETS ${target})
  set_property(GLOBAL PROPERTY YV_UNITY_UNITS_${target} ${units})
  set_property(GLOBAL PROPERTY YV_UNITY_DIR_${target} ${CMAKE_CURRENT_BINARY_DIR})
  # Sources a folder adds later keep their place after the groups.
  list(LENGTH sources count)
  set_property(GLOBAL PROPERTY YV_UNITY_SOURCES_${target} ${count})
  get_property(deferred GLOBAL PROPERTY YV_UNITY_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY YV_UNITY_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL yv_unity_groups)
  endif()
endfunction()

# Groups the units of every target yv_use_unity noted and gives each target
# its groups in place of the units they hold.
function(yv_unity_groups)
  get_property(targets GLOBAL PROPERTY YV_UNITY_TARGETS)
  set(list "")
  foreach(target ${targets})
    get_property(units GLOBAL PROPERTY YV_UNITY_UNITS_${target})
    foreach(unit ${units})
      string(APPEND list "${target} ${unit}\n")
    endforeach()
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/unity-units.txt)
  file(WRITE ${list_file} "${list}")
  execute_process(COMMAND ${YV_UNITY_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/unitygroups.py
                          ${YV_UNITY_BATCH} ${list_file}
                  OUTPUT_VARIABLE lines RESULT_VARIABLE failed)
  if(failed)
    message(WARNING "no unity groups (${failed}); every unit built on its own")
    return()
  endif()
  string(REPLACE "\n" ";" lines "${lines}")
  foreach(line ${lines})
    if(line MATCHES "^([^ ]+) ([0-9]+) (.*)$")
      set(target ${CMAKE_MATCH_1})
      list(APPEND groups_${target} ${CMAKE_MATCH_2})
      list(APPEND group_${target}_${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    endif()
  endforeach()
  foreach(target ${targets})
    if(NOT DEFINED groups_${target})
      continue()
    endif()
    get_property(dir GLOBAL PROPERTY YV_UNITY_DIR_${target})
    set(groups ${groups_${target}})
    list(REMOVE_DUPLICATES groups)
    set(grouped)
    set(written)
    foreach(group ${groups})
      list(LENGTH group_${target}_${group} count)
      if(count LESS 2)
        continue()
      endif()
      set(text "// Generated when the build is configured: one unity group of ${target}.\n")
      foreach(unit ${group_${target}_${group}})
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${unit})
        string(APPEND text "#include \"${relative}\"\n")
        list(APPEND grouped ${unit})
      endforeach()
      set(file ${dir}/unity/${target}_${group}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
      list(APPEND written ${file})
    endforeach()
    if(NOT grouped)
      continue()
    endif()
    # Sources are named as the target's folder gave them, relative to it.
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    get_property(count GLOBAL PROPERTY YV_UNITY_SOURCES_${target})
    set(kept)
    set(later)
    set(index 0)
    foreach(source ${sources})
      set(path ${source})
      cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY ${source_dir} NORMALIZE)
      if(index GREATER_EQUAL count)
        list(APPEND later ${source})
      elseif(NOT path IN_LIST grouped)
        list(APPEND kept ${source})
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${written} ${later})
    # A test's fixture sits in an anonymous namespace and its tests derive
    # from it; g++ warns of that outside the main file, as every unit of a
    # unity build is. Within one translation unit it is sound.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()

define_property(GLOBAL PROPERTY YV_LIBRARIES
  BRIEF_DOCS "every library of the program" FULL_DOCS "every library of the program")

# yv_library(name SOURCES ... DEPS ... [UNITY] [UNITY_EXCLUDE ...])
function(yv_library name)
  cmake_parse_arguments(A "UNITY" "" "SOURCES;DEPS;UNITY_EXCLUDE" ${ARGN})
  if(NOT A_SOURCES)
    # A folder with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${YV_COMMON_OPTIONS})
  yv_use_pch(${name} LIB)
  if(A_UNITY)
    yv_use_unity(${name} ${A_UNITY_EXCLUDE})
  endif()
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY YV_LIBRARIES ${name})
endfunction()

# Links the libraries whole-archive into an executable (and normally, for
# their usage requirements and link order of their own dependencies).
function(yv_link_whole target)
  foreach(lib ${ARGN})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_link_libraries(${target} PRIVATE ${lib})
      continue()
    endif()
    target_link_options(${target} PRIVATE
      "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
    target_link_libraries(${target} PRIVATE ${lib})
  endforeach()
endfunction()

# Tests never write into the user's own folders: crash reports, settings,
# locks and scratch files go below the build folder.
set(YV_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
foreach(sub data config etc share cache run documents tmp)
  file(MAKE_DIRECTORY ${YV_TEST_HOME}/${sub})
endforeach()
file(CHMOD ${YV_TEST_HOME}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# YV_TEST_HOME_ENVIRONMENT is for every test and every program a test
# starts, the display tests included: they load libraries that keep caches
# of their own in the user's folders. HOME too, for a test or library that
# goes without the XDG variables.
set(YV_TEST_HOME_ENVIRONMENT
  HOME=${YV_TEST_HOME}
  XDG_DATA_HOME=${YV_TEST_HOME}/data
  XDG_CONFIG_HOME=${YV_TEST_HOME}/config
  XDG_CONFIG_DIRS=${YV_TEST_HOME}/etc
  XDG_DATA_DIRS=${YV_TEST_HOME}/share
  XDG_CACHE_HOME=${YV_TEST_HOME}/cache
  XDG_RUNTIME_DIR=${YV_TEST_HOME}/run
  XDG_DOCUMENTS_DIR=${YV_TEST_HOME}/documents
  TMPDIR=${YV_TEST_HOME}/tmp
  TEST_TMPDIR=${YV_TEST_HOME}/tmp)
# Nor do they open the user's display: the window layer starts headless
# unless a test asks for the display itself. The software rasteriser draws
# on the calling thread.
set(YV_TEST_ENVIRONMENT YV_HEADLESS=1 LP_NUM_THREADS=0 ${YV_TEST_HOME_ENVIRONMENT})
# The leak checker's guess at the size of a dynamic TLS block reads a header
# that only glibc's own malloc writes: with the sanitizer's allocator the
# block of a library the OpenGL driver loads now and then "measures"
# hundreds of gigabytes, and the checker's tracer dies walking it after
# every case has passed. Without the interception the checker still scans
# the static TLS and every thread's stack.
if(YV_SANITIZE)
  list(APPEND YV_TEST_ENVIRONMENT ASAN_OPTIONS=intercept_tls_get_addr=0)
endif()
# Races inside libraries of the system that the sanitizer cannot see into
# are left out by testing/tsan.supp; a report fails the test.
if(YV_TSAN)
  list(APPEND YV_TEST_ENVIRONMENT
       "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/testing/tsan.supp second_deadlock_stack=1")
endif()

# The compile options of a test program's own units: the fuzzers' coverage
# instrumentation does not serve them. They are compiled at -O0: a test unit
# is mostly the test framework's templates, which take a third less time to
# compile unoptimised under g++ and half under clang with the sanitizers,
# while the code under test keeps its optimisation in the libraries. (At -O1
# g++ 12 gives false -Warray-bounds and -Wstringop-overflow reports in
# std::vector's resize inlined into a test; at -O0 nothing is inlined.)
option(YV_TEST_O0 "Compile the test programs' own units at -O0" ON)
function(yv_test_options out)
  set(options ${YV_COMMON_OPTIONS})
  list(REMOVE_ITEM options -fsanitize=fuzzer-no-link)
  if(YV_TEST_O0)
    list(APPEND options -O0)
  endif()
  # Where lines alone are asked for (CI), the test units go without debug
  # information: a failing check names its file and line itself, and a
  # sanitizer's report keeps the libraries' lines and the tests' function
  # names. A quarter off a test unit's compile time under clang with the
  # sanitizers, a sixth under g++.
  if(YV_LINE_INFO)
    list(APPEND options -g0)
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

# Under clang the test units share one precompiled header of the test
# framework and the standard library: a quarter off each unit's compile time
# with the sanitizers. Clang writes into it the folder it was written to and
# the folder it was made from, so it is made outside the checkout, in a folder
# named after the compiler and the options, from that folder: clones in other
# folders make and read the very same bytes, and the compiler cache shares
# every test unit between them. (Under g++ a precompiled header saves about a
# tenth of a unit, for a file of over 100 MB; g++ builds go without.)
option(YV_TEST_PCH "One precompiled header for the test units (clang)" ON)
# Sets `out` to the precompiled header (made on the first call), or to
# nothing where there is none.
function(yv_test_pch out)
  set(${out} "" PARENT_SCOPE)
  if(NOT YV_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(TARGET yv_test_pch)
    get_target_property(file yv_test_pch YV_FILE)
    set(${out} ${file} PARENT_SCOPE)
    return()
  endif()
  # The units' own options, in the order they are given: a precompiled header
  # must be built as the units that read it are.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  yv_test_options(options)
  list(FILTER options EXCLUDE REGEX "^-fmacro-prefix-map=")
  get_target_property(gtest_options GTest::gtest INTERFACE_COMPILE_OPTIONS)
  if(NOT gtest_options)
    set(gtest_options)
  endif()
  set(command ${CMAKE_CXX_COMPILER} ${flags} ${options} ${gtest_options}
      ${CMAKE_CXX20_STANDARD_COMPILE_OPTION} -x c++-header -Xclang -fno-pch-timestamp)
  set(text "// Precompiled once for every test unit.\n")
  foreach(header gtest/gtest.h gmock/gmock.h algorithm atomic cmath cstddef cstdint cstdio
                 cstdlib cstring functional memory mutex new random string thread vector)
    string(APPEND text "#include <${header}>\n")
  endforeach()
  string(SHA1 key "${CMAKE_CXX_COMPILER_VERSION};${command};${text}")
  string(SUBSTRING ${key} 0 16 key)
  if(DEFINED ENV{YV_PCH_DIR})
    set(dir $ENV{YV_PCH_DIR})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(dir $ENV{XDG_CACHE_HOME}/yv-pch)
  else()
    set(dir $ENV{HOME}/.cache/yv-pch)
  endif()
  set(dir ${dir}/${key})
  file(MAKE_DIRECTORY ${dir})
  # Written only when its text changes; builds that share the folder write
  # the same text and the same header (clang replaces its output whole).
  file(CONFIGURE OUTPUT ${dir}/tests.hxx CONTENT "${text}" @ONLY)
  set(file ${dir}/tests.hxx.pch)
  add_custom_command(OUTPUT ${file}
    COMMAND ${command} -working-directory ${dir} -MD -MT ${file}
            -MF ${CMAKE_BINARY_DIR}/yv_test_pch.d ${dir}/tests.hxx -o ${file}
    DEPENDS ${dir}/tests.hxx
    DEPFILE ${CMAKE_BINARY_DIR}/yv_test_pch.d
    COMMENT "Precompiling the test units' header"
    VERBATIM)
  add_custom_target(yv_test_pch DEPENDS ${file})
  set_target_properties(yv_test_pch PROPERTIES YV_FILE ${file})
  set(${out} ${file} PARENT_SCOPE)
endfunction()

# The tests on virtual displays take turns (RESOURCE_LOCK x_display) and the
# two windowed runs are the longest of the suite: CTest starts tests of a
# higher COST first, so that in a fresh build folder, which has no times of
# earlier runs, they run beside the others and do not make a tail of their
# own at the end; the windowed runs first of all.
set(YV_DISPLAY_TEST_COST 100)
set(YV_WINDOWED_RUN_COST 1000)

# yv_test(name SOURCES ... DEPS ... WHOLE ... [UNITY] [UNITY_EXCLUDE ...]
#         [ALONE Suite.Case ...]):
# one GoogleTest executable for a folder. The folder's own library is linked
# whole so that its registries are complete. Its cases run one process per
# suite (cmake/testlist.cmake), as CTest tests named <name>/<Suite>; ALONE
# names cases that must have a process of their own (<name>/<Suite.Case>).
set(YV_TEST_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/testlist.cmake)
function(yv_test name)
  if(NOT YV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "UNITY" "" "SOURCES;DEPS;WHOLE;UNITY_EXCLUDE;ALONE" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  yv_test_options(options)
  target_compile_options(${name} PRIVATE ${options})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  yv_use_pch(${name} TEST)
  yv_test_pch(pch)
  if(pch)
    target_compile_options(${name} PRIVATE "SHELL:-include-pch ${pch}")
    add_dependencies(${name} yv_test_pch)
  endif()
  if(A_UNITY)
    yv_use_unity(${name} ${A_UNITY_EXCLUDE})
  endif()
  if(A_WHOLE)
    yv_link_whole(${name} ${A_WHOLE})
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} testing GTest::gmock GTest::gtest_main)
  # Linked at a fixed address: a position-independent program has its
  # pointers relocated at every start, which under the sanitizers touches
  # most of its large data and costs a third of a start. CI starts a test
  # program once per suite and death test, a thousand times and more.
  target_link_options(${name} PRIVATE -no-pie)
  if(YV_SANITIZE)
    target_link_libraries(${name} PRIVATE testing_leakcheck)
  endif()
  # The list of tests is written once the program is linked; until then
  # CTest shows one test that says so.
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${name}_testlist_settings.cmake)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  set(lines "set(YV_TL_NAME [==[${name}]==])\n")
  string(APPEND lines "set(YV_TL_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  string(APPEND lines "set(YV_TL_OUTPUT [==[${output}]==])\n")
  string(APPEND lines "set(YV_TL_PROGRAM [==[$<TARGET_FILE:${name}>]==])\n")
  string(APPEND lines "set(YV_TL_ENV)\n")
  foreach(item ${YV_TEST_ENVIRONMENT})
    string(APPEND lines "list(APPEND YV_TL_ENV [==[${item}]==])\n")
  endforeach()
  if(YV_SANITIZE)
    string(APPEND lines "set(YV_TL_WRAP sh [==[${CMAKE_SOURCE_DIR}/testing/lsanretry.sh]==])\n")
  endif()
  string(APPEND lines "set(YV_TL_ALONE)\n")
  foreach(item ${A_ALONE})
    string(APPEND lines "list(APPEND YV_TL_ALONE [==[${item}]==])\n")
  endforeach()
  file(GENERATE OUTPUT ${settings} CONTENT "${lines}")
  # Remade when the program or its settings (an ALONE changed) change.
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -D SETTINGS=${settings} -P ${YV_TEST_LIST_SCRIPT}
    DEPENDS ${name} ${settings} ${YV_TEST_LIST_SCRIPT}
    COMMENT "Listing the tests of ${name}"
    VERBATIM)
  add_custom_target(${name}_list ALL DEPENDS ${output})
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS [==[${output}]==])\n"
    "  include([==[${output}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# The test programs whose subject runs on several threads: the executive's
# threads and crash reports, the clocks, the scratch pool, the event
# workers, a game connection's threads and the OpenGL device. Under the
# thread sanitizer (YV_TSAN) the target yv_threaded_tests builds them and
# their lists of tests, and threaded-tests.txt in the build folder holds the
# CTest pattern that selects their tests. (Most other test programs start a
# thread somewhere too; each one added here costs CI its build under clang.)
set(YV_THREADED_TESTS
    base_rtl_test base_os_exe_test base_os_exe_errdump_test base_services_test
    engine_event_test yv_mission_cli_test yv_ui_game_test platform_d3d9_test)
function(yv_threaded_tests_target)
  set(names)
  add_custom_target(yv_threaded_tests)
  foreach(name ${YV_THREADED_TESTS})
    if(TARGET ${name})
      add_dependencies(yv_threaded_tests ${name}_list)
      list(APPEND names ${name})
    endif()
  endforeach()
  list(JOIN names "|" alternatives)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/threaded-tests.txt CONTENT "^(${alternatives})/\n")
endfunction()
if(YV_TSAN AND YV_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL yv_threaded_tests_target)
endif()

# yv_executable(name SOURCES ...): links every library of the program whole.
function(yv_executable name)
  cmake_parse_arguments(A "" "" "SOURCES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${YV_COMMON_OPTIONS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Resolved at generate time, after every folder has added its libraries.
  # Deferred arguments are expanded late: bake the name in now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL yv_link_all [[${name}]])")
endfunction()

function(yv_link_all target)
  get_property(libs GLOBAL PROPERTY YV_LIBRARIES)
  yv_link_whole(${target} ${libs})
endfunction()

# yv_folder(DEPS ... TEST_DEPS ... EXCLUDE ... EXTRA ... [UNITY] [UNITY_EXCLUDE ...]
#           [ALONE Suite.Case ...]):
# the usual folder. Its library holds every *.cpp of the folder but the
# tests; its test executable every *_test.cpp. EXCLUDE names files of the
# folder (sources or tests) that belong to another layer's library; EXTRA
# adds files of another folder that belong to this one's. UNITY builds the
# library and the test program as unity builds, but for the files (sources
# or tests) UNITY_EXCLUDE names. ALONE goes to yv_test.
function(yv_folder)
  cmake_parse_arguments(A "UNITY" "" "DEPS;TEST_DEPS;EXCLUDE;EXTRA;UNITY_EXCLUDE;ALONE" ${ARGN})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(TRANSFORM A_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(TRANSFORM A_EXTRA PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  foreach(extra ${A_EXTRA})
    cmake_path(NORMAL_PATH extra)
    list(APPEND sources ${extra})
  endforeach()
  if(A_EXCLUDE)
    list(REMOVE_ITEM sources ${A_EXCLUDE})
  endif()
  set(tests ${sources})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  set(unity)
  if(A_UNITY)
    list(TRANSFORM A_UNITY_EXCLUDE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set(unity UNITY UNITY_EXCLUDE ${A_UNITY_EXCLUDE})
  endif()
  yv_library(${name} SOURCES ${sources} DEPS ${A_DEPS} ${unity})
  if(tests)
    yv_test(${name}_test SOURCES ${tests} WHOLE ${name} DEPS ${A_TEST_DEPS} ${unity}
            ALONE ${A_ALONE})
  endif()
endfunction()

# Fuzz targets, on libFuzzer: only in the sanitizer build with clang. There
# every library is built with coverage, so that a target sees the code it
# reaches in any of them.
set(YV_FUZZ OFF)
if(YV_SANITIZE AND YV_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=fuzzer)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles(
    "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }"
    YV_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(YV_HAVE_LIBFUZZER)
    set(YV_FUZZ ON)
    list(APPEND YV_COMMON_OPTIONS -fsanitize=fuzzer-no-link)
  endif()
endif()

# The longest any one target runs in a test: every target together must fit
# well inside CI's time on two cores (seventy targets at 4 s take under two
# and a half minutes of it). Longer runs are for fuzzing by hand.
set(YV_FUZZ_MAX_SECONDS 4 CACHE STRING "Longest run of one fuzz target's test, in seconds")

# yv_fuzz(name SOURCES ... LIBS ... [RUNS n] [SECONDS n] [SEEDS dir...] [ARGS ...]):
# one fuzz target linked with the libraries it reaches, and one test that runs
# it from a fixed seed, bounded by a count of inputs and by time so that a
# busy machine cannot time it out. The run starts from the checked-in corpus
# in fuzz/seeds/<name>/ beside the CMakeLists.txt that declares the target
# (small valid inputs made by the project's writers, hand-made edge cases and
# every input that ever failed), and from any further folders SEEDS names.
# New inputs go to a scratch folder in the build tree, a failing one to
# <name>-crash-* beside it: keep it in the seed folder once mended.
function(yv_fuzz name)
  if(NOT YV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "RUNS;SECONDS" "SOURCES;LIBS;ARGS;SEEDS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  if(NOT A_SECONDS OR A_SECONDS GREATER YV_FUZZ_MAX_SECONDS)
    set(A_SECONDS ${YV_FUZZ_MAX_SECONDS})
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${YV_COMMON_OPTIONS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  yv_link_whole(${name} ${A_LIBS})
  # Inside a fuzz/ folder its seeds sit in seeds/; elsewhere in fuzz/seeds/.
  get_filename_component(here ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(here STREQUAL "fuzz")
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${name})
  else()
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${name})
  endif()
  set(corpus ${seeds})
  foreach(dir ${A_SEEDS})
    if(NOT IS_ABSOLUTE ${dir})
      set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
    list(APPEND corpus ${dir})
  endforeach()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  add_test(NAME ${name}
           COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/fuzzrun.sh ${work} ${corpus} --
                   env ${YV_TEST_ENVIRONMENT} $<TARGET_FILE:${name}>
                   -runs=${A_RUNS} -max_total_time=${A_SECONDS} -seed=1
                   -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${name}-
                   ${A_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
  # For cmake/fuzzseeds.sh: each target with the folder its seeds go to.
  set_property(GLOBAL APPEND PROPERTY YV_FUZZ_SEED_LINES "${name} $<TARGET_FILE:${name}> ${seeds}")
  get_property(deferred GLOBAL PROPERTY YV_FUZZ_SEED_LIST_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY YV_FUZZ_SEED_LIST_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL yv_fuzz_write_seed_list)
  endif()
endfunction()

function(yv_fuzz_write_seed_list)
  get_property(lines GLOBAL PROPERTY YV_FUZZ_SEED_LINES)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-seeds.txt CONTENT "${text}\n")
endfunction()
