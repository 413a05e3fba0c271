# Runs the skip probe as asked and checks whether the test programs' skip pattern takes its output for a program
# whose every case skipped: only when no case passed or failed and nothing came after GoogleTest's summary.
#
#   cmake -DPROBE=<tp_skip_probe> -DPATTERN_FILE=<cmake/TpGtestSkip.cmake> -P GtestSkipCheck.cmake
cmake_minimum_required(VERSION 3.25)
include("${PATTERN_FILE}")

set(faults "")
# asked;arguments;whether the pattern is to match
foreach(row "skip;;1" "skip;--gtest_filter=SkipProbe.Skips;1" "skip;--gtest_filter=SkipProbe.*:-*DISABLED*;1"
            "pass;;0" "fail;;0" "report;;0")
  list(GET row 0 asked)
  list(GET row 1 arguments)
  list(GET row 2 expected)
  set(ENV{TP_SKIP_PROBE} "${asked}")
  execute_process(COMMAND "${PROBE}" ${arguments} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(asked STREQUAL "skip" AND NOT status EQUAL 0)
    string(APPEND faults "'${asked} ${arguments}': the probe exited ${status}\n")
  endif()
  if("${out}" MATCHES "${TP_GTEST_SKIP_PATTERN}")
    set(matched 1)
  else()
    set(matched 0)
  endif()
  if(NOT matched EQUAL expected)
    string(APPEND faults "'${asked} ${arguments}': matched ${matched}, expected ${expected}; it printed:\n${out}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message("the skip pattern takes exactly the probes whose every case skipped")
