# What a cross build takes from this machine instead of the target's libraries: the libebur128 source that
# tools/setup.sh unpacks into .deps/, GoogleTest's source and the JSON headers (Debian's packages). Included by
# TpDeps.cmake, which stops without them, and by the macOS configure check (tests/build), which skips.
#
# tp_cross_sources(<source tree> <variable>): sets <variable> to the libebur128 folder found and
# <variable>_MISSING to what is not there, one item each (empty when everything is).
function(tp_cross_sources tree variable)
  set(missing "")
  file(GLOB ebur128 LIST_DIRECTORIES true ${tree}/.deps/libebur128-*)
  if(ebur128)
    list(GET ebur128 0 ebur128)
  else()
    list(APPEND missing "the libebur128 source under .deps/")
  endif()
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    list(APPEND missing "GoogleTest's source in /usr/src/googletest")
  endif()
  if(NOT EXISTS /usr/include/nlohmann/json.hpp)
    list(APPEND missing "the JSON headers in /usr/include/nlohmann")
  endif()
  set(${variable} "${ebur128}" PARENT_SCOPE)
  set(${variable}_MISSING "${missing}" PARENT_SCOPE)
endfunction()
