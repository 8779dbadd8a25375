# Run by CTest before testing (in script mode): lists a test executable's tests and writes
# CTest tests that each run a few whole test suites in one process. Each process pays the
# sanitizers' start-up and leak scan (about a third of a second): with a process per test that
# took a third of the test run, and with one per suite it still took minutes.
# A test is named by its filter ("SuiteA.*:SuiteB.*"), so `ctest -R SuiteA` still finds it. The
# instances of parameterised suites (suite names with a '/') stay a CTest test each: they are
# few and long (font corpora), and keep within their timeout and spread over the cores.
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
function(lumi_add name timeout skip)
  string(APPEND script "add_test([==[${name}]==] [==[${LUMI_EXE}]==] [==[--gtest_filter=${name}]==])\n"
         "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${LUMI_WORKDIR}]==] "
         "TIMEOUT ${timeout} ENVIRONMENT [==[${LUMI_ENV}]==]${skip})\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()
# Suites that run together: as many as keep a test short beside the others of a two-core run.
set(per_test 6)
set(batch "")
set(batched 0)
macro(lumi_flush_batch)
  if(batched GREATER 0)
    math(EXPR batch_timeout "${LUMI_TIMEOUT} * 2")
    lumi_add("${batch}" ${batch_timeout} "")
  endif()
  set(batch "")
  set(batched 0)
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "/" AND NOT suite MATCHES "^DISABLED_")
      if(batched GREATER 0)
        string(APPEND batch ":")
      endif()
      string(APPEND batch "${suite}.*")
      math(EXPR batched "${batched} + 1")
      if(batched EQUAL per_test)
        lumi_flush_batch()
      endif()
    endif()
  elseif(suite MATCHES "/" AND line MATCHES "^  +([^ ]+)$")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      lumi_add("${suite}.${test}" ${LUMI_TIMEOUT} " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
  endif()
endforeach()
lumi_flush_batch()
file(WRITE "${LUMI_CTEST_FILE}" "${script}")
