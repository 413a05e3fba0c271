# tp_module_link_options(<target>)
#
# Link options of a plug-in module on Linux: only the entry points are visible, so two modules in one host
# process never share symbols, and no symbol may stay undefined. clang links its sanitizer and fuzzer runtimes
# into executables only: a module built with them takes those symbols from the host process, so only there
# may it have undefined ones.
function(tp_module_link_options target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (TP_SANITIZE OR TP_LIBFUZZER)))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
