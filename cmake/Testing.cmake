# Test executables, shared by every test folder. Tests run from the build tree and leave
# pictures for people in <build>/test-artifacts, so a read-only checkout builds and tests.
find_package(GTest REQUIRED)

set(LUMI_TEST_ARTIFACTS "${CMAKE_BINARY_DIR}/test-artifacts")

# Test sources compile at -O1 in every tree, quick enough to run under the sanitizers, with line
# tables only (sanitizer reports keep their file and line; a quarter less compile time than
# full debug information). GoogleTest's header is parsed once, into a precompiled header that
# every test executable reuses (made with the same options, or the compiler would refuse it).
set(LUMI_TEST_DEBUG_INFO -g1 CACHE STRING "Debug information of test sources (-g for debugging them)")
set(LUMI_TEST_COMPILE_OPTIONS -O1 ${LUMI_TEST_DEBUG_INFO} -Winvalid-pch)
# GCC 12 with NDEBUG warns of out-of-bounds or overlapping copies inside std::string's operator+ on strings
# the tests build from literals, where there are none; the sanitizer runs catch real ones.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND LUMI_TEST_COMPILE_OPTIONS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()
file(WRITE "${CMAKE_BINARY_DIR}/lumi_gtest_pch.cpp" "")
add_library(lumi_gtest_pch OBJECT "${CMAKE_BINARY_DIR}/lumi_gtest_pch.cpp")
target_link_libraries(lumi_gtest_pch PRIVATE GTest::gtest)
target_compile_options(lumi_gtest_pch PRIVATE ${LUMI_TEST_COMPILE_OPTIONS})
target_precompile_headers(lumi_gtest_pch PRIVATE <gtest/gtest.h>)

# Gives a test target the test sources' options and the shared precompiled header.
function(lumi_test_target_options target)
  target_compile_options(${target} PRIVATE ${LUMI_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM lumi_gtest_pch)
endfunction()
set(LUMI_TEST_ENVIRONMENT "LUMI_TEST_ARTIFACTS=${LUMI_TEST_ARTIFACTS}" "LUMI_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# One test executable per subsystem folder, made of every .cpp in it (with RECURSE, in its
# topic folders too, less the folders EXCLUDE names, which are suites of their own);
# ENVIRONMENT adds variables to its tests' environment.
#   lumi_add_test_suite(<folder> [RECURSE] LIBS <targets...> [EXCLUDE <subfolders...>]
#                       [ENVIRONMENT <VAR=value...>])
function(lumi_add_test_suite folder)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS;EXCLUDE;ENVIRONMENT" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  set(exe test_${folder})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} lumi_test_support GTest::gtest_main)
  target_include_directories(${exe} PRIVATE "${CMAKE_SOURCE_DIR}/tests/common")
  lumi_test_target_options(${exe})
  # Registered at test time, a CTest test for every few test suites (cmake/GTestSuites.cmake).
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_tests.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake")
  set(env ${LUMI_TEST_ENVIRONMENT} ${ARG_ENVIRONMENT})
  set(script "${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${exe}>\")
  if(NOT EXISTS \"${list_file}\" OR
     NOT \"${list_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${exe}>\" OR
     NOT \"${list_file}\" IS_NEWER_THAN \"${script}\" OR
     NOT \"${list_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    set(LUMI_EXE [==[$<TARGET_FILE:${exe}>]==])
    set(LUMI_WORKDIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(LUMI_ENV [==[${env}]==])
    set(LUMI_TIMEOUT 300)
    set(LUMI_CMAKE [==[${CMAKE_COMMAND}]==])
    set(LUMI_CTEST_FILE [==[${list_file}]==])
    include([==[${script}]==])
  endif()
  include([==[${list_file}]==])
else()
  add_test(${exe}_NOT_BUILT ${exe}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Runs a GUI test executable once more, whole, on the X11 platform under a virtual X server
# (test <target>.x11, label x11); skipped when Xvfb is not installed. COST, its rough seconds,
# makes a first test run (with no times of an earlier one) start the long ones first.
#   lumi_add_x11_run(<target> [COST <seconds>])
function(lumi_add_x11_run target)
  cmake_parse_arguments(ARG "" "COST" "" ${ARGN})
  set(x11 "${CMAKE_SOURCE_DIR}/tests/x11")
  add_test(NAME ${target}.x11 COMMAND "${x11}/run_x11.sh" $<TARGET_FILE:${target}>)
  if(ARG_COST)
    set_tests_properties(${target}.x11 PROPERTIES COST ${ARG_COST})
  endif()
  set_tests_properties(${target}.x11 PROPERTIES
    LABELS x11
    SKIP_RETURN_CODE 77
    TIMEOUT 600
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    ENVIRONMENT "LUMI_TEST_ARTIFACTS=${LUMI_TEST_ARTIFACTS}/x11;LUMI_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=suppressions=${x11}/lsan_toolkit.supp")
endfunction()
