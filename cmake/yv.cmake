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
if(YV_SANITIZE)
  list(APPEND YV_COMMON_OPTIONS -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(YV_TSAN)
  list(APPEND YV_COMMON_OPTIONS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

define_property(GLOBAL PROPERTY YV_LIBRARIES
  BRIEF_DOCS "every library of the program" FULL_DOCS "every library of the program")

# yv_library(name SOURCES ... DEPS ...)
function(yv_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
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
# unless a test asks for the display itself.
set(YV_TEST_ENVIRONMENT YV_HEADLESS=1 ${YV_TEST_HOME_ENVIRONMENT})

# yv_test(name SOURCES ... DEPS ...): one GoogleTest executable for a folder.
# The folder's own library is linked whole so that its registries are complete.
function(yv_test name)
  if(NOT YV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;WHOLE" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${YV_COMMON_OPTIONS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(A_WHOLE)
    yv_link_whole(${name} ${A_WHOLE})
  endif()
  target_link_libraries(${name} PRIVATE ${A_DEPS} testing GTest::gmock GTest::gtest_main)
  # Test discovery cannot pass a list-valued ENVIRONMENT; run every test
  # program through env instead.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${YV_TEST_ENVIRONMENT}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()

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

# yv_folder(DEPS ... TEST_DEPS ... EXCLUDE ... EXTRA ...): the usual folder.
# Its library holds every *.cpp of the folder but the tests; its test
# executable every *_test.cpp. EXCLUDE names files of the folder (sources or
# tests) that belong to another layer's library; EXTRA adds files of another
# folder that belong to this one's.
function(yv_folder)
  cmake_parse_arguments(A "" "" "DEPS;TEST_DEPS;EXCLUDE;EXTRA" ${ARGN})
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
  yv_library(${name} SOURCES ${sources} DEPS ${A_DEPS})
  if(tests)
    yv_test(${name}_test SOURCES ${tests} WHOLE ${name} DEPS ${A_TEST_DEPS})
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

# yv_fuzz(name SOURCES ... LIBS ... [RUNS n] [SECONDS n] [ARGS ...]): one
# fuzz target linked with the libraries it reaches, and one test that runs
# it from a fixed seed, bounded by a count of inputs and by time so that a
# busy machine cannot time it out.
function(yv_fuzz name)
  if(NOT YV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "RUNS;SECONDS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 30)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${YV_COMMON_OPTIONS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  yv_link_whole(${name} ${A_LIBS})
  add_test(NAME ${name}
           COMMAND env ${YV_TEST_ENVIRONMENT} $<TARGET_FILE:${name}>
                   -runs=${A_RUNS} -max_total_time=${A_SECONDS} -seed=1 ${A_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()
