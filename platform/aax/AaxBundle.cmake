include(TpModuleLink)

# tp_add_aax_module(NAME <target> SOURCES <files...> [LIBS <targets...>] [OUTPUT_DIR <dir>]
#                   [OUTPUT_NAME <name>])
#
# Builds an AAX module with the entry points, laid out as a bundle (name defaults to the target's):
#   Linux:   <dir>/<name>.aaxplugin/Contents/x86_64-linux/<name>.so
#   Windows: <dir>/<name>.aaxplugin/Contents/x64/<name>.aaxplugin (with the DLL entry that records the
#            module handle)
# The target's property TP_AAX_BUNDLE holds the bundle folder.
function(tp_add_aax_module)
  cmake_parse_arguments(M "" "NAME;OUTPUT_DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT M_OUTPUT_NAME)
    set(M_OUTPUT_NAME ${M_NAME})
  endif()
  set(bundle ${M_OUTPUT_DIR}/${M_OUTPUT_NAME}.aaxplugin)
  add_library(${M_NAME} MODULE ${M_SOURCES} $<TARGET_OBJECTS:tp_aax_entry>)
  target_link_libraries(${M_NAME} PRIVATE ${M_LIBS} tp_aax)
  if(WIN32)
    set(arch x64)
    set(suffix .aaxplugin)
    if(TARGET fx_dll_main)
      target_sources(${M_NAME} PRIVATE $<TARGET_OBJECTS:fx_dll_main>)
    endif()
  else()
    set(arch x86_64-linux)
    set(suffix .so)
    tp_module_link_options(${M_NAME})
  endif()
  set_target_properties(${M_NAME} PROPERTIES
    PREFIX "" SUFFIX ${suffix} OUTPUT_NAME ${M_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/${arch}
    RUNTIME_OUTPUT_DIRECTORY ${bundle}/Contents/${arch}
    TP_AAX_BUNDLE ${bundle})
endfunction()
