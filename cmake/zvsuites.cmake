# Run by CTest before the tests (see zv_tests in zv.cmake): lists the cases
# of ZV_EXE and writes ZV_OUT with one CTest test per suite, named
# "<program>:<suite>", each running its suite's cases in one process.
# Suites in ZV_PER_CASE (or every suite when it is "*") get one test per
# case instead, named "<suite>.<case>", for cases that leave process-wide
# state behind. ZV_PROPS holds further properties of every test; a test
# named in ZV_TIMEOUTS (lines "<test> <seconds>", # for remarks) gets that
# time-out.

cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)  # IN_LIST

execute_process(COMMAND "${ZV_EXE}" --gtest_list_tests
                WORKING_DIRECTORY "${ZV_WORKDIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${ZV_EXE} --gtest_list_tests failed: ${rc}")
endif()

if(EXISTS "${ZV_TIMEOUTS}")
  file(STRINGS "${ZV_TIMEOUTS}" rows REGEX "^[^#]")
  foreach(row IN LISTS rows)
    if(row MATCHES "^([^ ]+) +([0-9]+)")
      set(seconds "${CMAKE_MATCH_2}")
      string(MAKE_C_IDENTIFIER "timeout_${CMAKE_MATCH_1}" key)
      set("${key}" "${seconds}")
    endif()
  endforeach()
endif()

get_filename_component(program "${ZV_EXE}" NAME)
set(body "")
set(suite "")
set(suite_added FALSE)

macro(zv_add name filter)
  set(timeout "")
  string(MAKE_C_IDENTIFIER "timeout_${name}" key)
  if(DEFINED "${key}")
    set(timeout " TIMEOUT ${${key}}")
  endif()
  string(APPEND body
    "add_test([==[${name}]==] [==[${ZV_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${ZV_WORKDIR}]==]"
    " ENVIRONMENT [==[${ZV_ENV}]==] ${ZV_PROPS}${timeout})\n")
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A case line is indented, a suite line ends with "." (both may carry a
  # "# TypeParam = ..." or "# GetParam() = ..." remark).
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    set(case "${CMAKE_MATCH_1}")
    if(ZV_PER_CASE STREQUAL "*" OR suite IN_LIST ZV_PER_CASE)
      zv_add("${suite}.${case}" "${suite}.${case}")
    elseif(NOT suite_added)
      zv_add("${program}:${suite}" "${suite}.*")
      set(suite_added TRUE)
    endif()
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    set(suite_added FALSE)
  endif()
endforeach()

file(WRITE "${ZV_OUT}" "${body}")
cmake_policy(POP)
