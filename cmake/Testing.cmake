# Test executables, shared by every test folder. Tests run from the build tree and leave
# pictures for people in <build>/test-artifacts, so a read-only checkout builds and tests.
find_package(GTest REQUIRED)
include(GoogleTest)

set(LUMI_TEST_ARTIFACTS "${CMAKE_BINARY_DIR}/test-artifacts")
set(LUMI_TEST_ENVIRONMENT "LUMI_TEST_ARTIFACTS=${LUMI_TEST_ARTIFACTS}" "LUMI_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# One test executable per subsystem folder, made of every .cpp in it.
#   lumi_add_test_suite(<folder> LIBS <targets...>)
function(lumi_add_test_suite folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(exe test_${folder})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} lumi_test_support GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "${LUMI_TEST_ENVIRONMENT}"
               TIMEOUT 300)
endfunction()

# Runs a GUI test executable once more, whole, on the X11 platform under a virtual X server
# (test <target>.x11, label x11); skipped when Xvfb is not installed.
function(lumi_add_x11_run target)
  set(x11 "${CMAKE_SOURCE_DIR}/tests/x11")
  add_test(NAME ${target}.x11 COMMAND "${x11}/run_x11.sh" $<TARGET_FILE:${target}>)
  set_tests_properties(${target}.x11 PROPERTIES
    LABELS x11
    SKIP_RETURN_CODE 77
    TIMEOUT 600
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    ENVIRONMENT "LUMI_TEST_ARTIFACTS=${LUMI_TEST_ARTIFACTS}/x11;LUMI_SOURCE_DIR=${CMAKE_SOURCE_DIR};LSAN_OPTIONS=suppressions=${x11}/lsan_toolkit.supp")
endfunction()
