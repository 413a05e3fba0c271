# Runs a command and checks how it ended as well as what it printed: a CTest pass pattern alone would ignore
# the exit status. Used by tp_add_command_test.
#
#   cmake -DSTATUS=<code> [-DSTDOUT=<regex>] [-DSTDERR=<regex>] [-DKEEP=<file>] -P CheckCommand.cmake -- <command...>
#
# KEEP: a file written with known text before the run that must hold exactly that text after it.
set(command "")
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(seen_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
if(NOT command OR "${STATUS}" STREQUAL "")
  message(FATAL_ERROR "usage: cmake -DSTATUS=<code> [-DSTDOUT=<regex>] [-DSTDERR=<regex>] [-DKEEP=<file>] -P CheckCommand.cmake -- <command...>")
endif()

set(kept "kept by a run that failed\n")
if(KEEP)
  file(WRITE "${KEEP}" "${kept}")
endif()
# Into files of this run's own, not pipes: a program that the command leaves running holds what it was handed,
# and a pipe would keep this run waiting until that program ends (under wine the desktop process, which the first
# program of a wineserver has started, keeps that program's standard error while any other program runs).
string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef token)
set(captured "${CMAKE_CURRENT_BINARY_DIR}/check-command-${token}")
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_FILE "${captured}.out" ERROR_FILE "${captured}.err")
file(READ "${captured}.out" out)
file(READ "${captured}.err" err)
file(REMOVE "${captured}.out" "${captured}.err")
message("${out}")
message("${err}")

set(faults "")
if(NOT "${status}" STREQUAL "${STATUS}")
  string(APPEND faults "exit status ${status}, wanted ${STATUS}\n")
endif()
if(NOT "${STDOUT}" STREQUAL "" AND NOT out MATCHES "${STDOUT}")
  string(APPEND faults "standard output does not match '${STDOUT}'\n")
endif()
if(NOT "${STDERR}" STREQUAL "" AND NOT err MATCHES "${STDERR}")
  string(APPEND faults "standard error does not match '${STDERR}'\n")
endif()
if(KEEP)
  file(READ "${KEEP}" now)
  if(NOT now STREQUAL kept)
    string(APPEND faults "'${KEEP}' was changed\n")
  endif()
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
