# Configures the tree for macOS and fails when its build would compile a platform file that is not macOS's own
# or shared by every POSIX system: one named "_linux" or "_win" (sibling files are named for where they are
# built). Nothing is compiled; a macOS compiler and SDK are not needed to see what would be. Where clang or a
# source that every cross build takes from this machine is missing (the full tools/setup.sh has not run), it
# prints one line, "skipped: <reason>", and nothing else: the test's skip pattern.
#
#   cmake -DSOURCE_DIR=<tree> -DBUILD_DIR=<scratch> -DMAKE_PROGRAM=<ninja> -DC_COMPILER=<clang>
#         -DCXX_COMPILER=<clang++> -P SiblingFilesCheck.cmake
foreach(v SOURCE_DIR BUILD_DIR MAKE_PROGRAM C_COMPILER CXX_COMPILER)
  if("${${v}}" STREQUAL "")
    message(FATAL_ERROR "SiblingFilesCheck.cmake: ${v} is not given")
  endif()
endforeach()

if(NOT C_COMPILER OR NOT CXX_COMPILER)
  message("skipped: clang is not installed: run tools/setup.sh")
  return()
endif()
include(${SOURCE_DIR}/cmake/TpCrossSources.cmake)
tp_cross_sources(${SOURCE_DIR} ebur128)
if(ebur128_MISSING)
  list(JOIN ebur128_MISSING ", " missing)
  message("skipped: not found: ${missing}, which configuring for macOS takes: run tools/setup.sh")
  return()
endif()

file(REMOVE_RECURSE "${BUILD_DIR}")
# The Objective-C++ language asks for Apple's install_name_tool when it is enabled; configuring never runs it,
# so any program stands in for it.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -G Ninja -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
          -DCMAKE_SYSTEM_NAME=Darwin -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
          -DCMAKE_INSTALL_NAME_TOOL=${CMAKE_COMMAND} -DCMAKE_BUILD_TYPE=RelWithDebInfo
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring for macOS failed (${status}):\n${out}\n${err}")
endif()

execute_process(COMMAND ${MAKE_PROGRAM} -C "${BUILD_DIR}" -t targets all
                RESULT_VARIABLE status OUTPUT_VARIABLE targets ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the macOS build's targets failed (${status}): ${err}")
endif()
string(REGEX MATCHALL "[^\n]*\\.(c|cpp|mm)\\.o:" objects "${targets}")
list(LENGTH objects count)
if(count EQUAL 0)
  message(FATAL_ERROR "the macOS build lists no object files: nothing was checked\n${targets}")
endif()
set(foreign "")
foreach(object ${objects})
  if(object MATCHES "_(linux|win)\\.(c|cpp|mm)\\.o:")
    string(APPEND foreign "  ${object}\n")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "configured for macOS, the build compiles files named for another platform:\n${foreign}")
endif()
file(REMOVE_RECURSE "${BUILD_DIR}")
message("configured for macOS: ${count} object files, none named for another platform")
