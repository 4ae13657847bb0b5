# One GoogleTest program per source folder, each test discovered by ctest.

find_package(GTest REQUIRED)
include(GoogleTest)

# Test files are most of a cold build. GoogleTest's header and the standard headers most tests
# use are precompiled once for every test program, and in the CI build test code is not
# optimised (the libraries under it are).
function(vorn_test_compile_settings target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Ci>:-O0>)
endfunction()

set(vorn_test_pch_main "${CMAKE_BINARY_DIR}/vorn_test_pch_main.cpp")
if(NOT EXISTS "${vorn_test_pch_main}")
  file(WRITE "${vorn_test_pch_main}" "int main() { return 0; }\n")
endif()
# An executable, so that its header is compiled with the flags of the test programs.
add_executable(vorn_test_pch EXCLUDE_FROM_ALL "${vorn_test_pch_main}")
set_target_properties(vorn_test_pch PROPERTIES UNITY_BUILD OFF)
target_link_libraries(vorn_test_pch PRIVATE GTest::gtest)
vorn_test_compile_settings(vorn_test_pch)
target_precompile_headers(vorn_test_pch PRIVATE
  <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <functional> <memory> <string>
  <vector>)

# vorn_add_test_program(NAME test_engine_base SOURCES_DIR dir LIBS libs... [LABELS labels...]
#                       [TEST_FILTER -excluded-patterns] [THREADED patterns])
# The tests that THREADED matches (a gtest filter without '-') carry the label "threaded" instead
# of the program's (discovery passes one label a test), which the thread-sanitizer run selects.
function(vorn_add_test_program)
  cmake_parse_arguments(ARG "" "NAME;SOURCES_DIR;TEST_FILTER;THREADED" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${ARG_SOURCES_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  # Each test file is its own translation unit.
  set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD OFF)
  vorn_test_compile_settings(${ARG_NAME})
  target_precompile_headers(${ARG_NAME} REUSE_FROM vorn_test_pch)
  target_link_libraries(${ARG_NAME} PRIVATE vorn_test_main vorn_test_support ${ARG_LIBS} GTest::gtest)
  target_compile_definitions(${ARG_NAME} PRIVATE VORN_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  # Discovery hands the test properties on as one flat list, where a list of labels would split
  # into property names: each test carries its program's label, and the further labels (gl) go
  # on the folder, whose tests all carry them.
  if(ARG_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
  if(ARG_TEST_FILTER AND NOT ARG_TEST_FILTER MATCHES "^-")
    message(FATAL_ERROR "${ARG_NAME}: TEST_FILTER takes excluded patterns only (it begins with '-')")
  endif()
  # A child half, which a parent test runs in a process of its own, lives in a suite whose name
  # ends in "Child": ctest leaves those out, so they count neither as run nor as skipped.
  if(ARG_TEST_FILTER)
    set(excluded "${ARG_TEST_FILTER}:*Child.*")
  else()
    set(excluded "-*Child.*")
  endif()
  set(filter TEST_FILTER "${excluded}")
  if(ARG_THREADED)
    # Two discoveries that split the program's tests: the rest, and the threaded ones.
    set(threaded_filter "${ARG_THREADED}${excluded}")
    string(APPEND excluded ":${ARG_THREADED}")
    set(filter TEST_FILTER "${excluded}")
    gtest_discover_tests(${ARG_NAME}
      TEST_FILTER "${threaded_filter}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS threaded TIMEOUT 300)
  endif()
  gtest_discover_tests(${ARG_NAME}
    ${filter}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${ARG_NAME} TIMEOUT 300)
endfunction()
