# Run by CTest before testing (in script mode): lists a test executable's tests and writes one
# CTest test per test suite, so that a suite's tests share one process. Each process pays the
# sanitizers' start-up and leak scan, which took a third of the test run with a process per
# test. The instances of parameterised suites (suite names with a '/') stay a CTest test each:
# they are few and long (font corpora), and keep within their timeout and spread over the cores.
# Variables: LUMI_EXE, LUMI_WORKDIR, LUMI_ENV (a list of VAR=value), LUMI_TIMEOUT, LUMI_CMAKE,
# LUMI_CTEST_FILE.
execute_process(COMMAND "${LUMI_CMAKE}" -E env ${LUMI_ENV} "${LUMI_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${LUMI_WORKDIR}" TIMEOUT 60
                OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${LUMI_EXE} failed (${rc}):\n${listed}\n${errors}")
endif()
# Parameter comments ("  # GetParam() = ...") can hold any character; names cannot.
string(REGEX REPLACE "[ \t]+#[^\n]*" "" listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(script "")
set(suite "")
function(lumi_add name skip)
  string(APPEND script "add_test([==[${name}]==] [==[${LUMI_EXE}]==] [==[--gtest_filter=${name}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${LUMI_WORKDIR}]==] "
         "TIMEOUT ${LUMI_TIMEOUT} ENVIRONMENT [==[${LUMI_ENV}]==]${skip})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "/" AND NOT suite MATCHES "^DISABLED_")
      lumi_add("${suite}.*" "")
    endif()
  elseif(suite MATCHES "/" AND line MATCHES "^  +([^ ]+)$")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      lumi_add("${suite}.${test}" " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
  endif()
endforeach()
file(WRITE "${LUMI_CTEST_FILE}" "${script}")
