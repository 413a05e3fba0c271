include(TpModuleLink)

# tp_add_vst3_module(NAME <target> SOURCES <files...> [LIBS <targets...>] [OUTPUT_DIR <dir>]
#                    [OUTPUT_NAME <name>])
#
# Builds a VST 3 module with the module entry points, laid out as a bundle (name defaults to the target's):
#   Linux:   <dir>/<name>.vst3/Contents/x86_64-linux/<name>.so
#   Windows: <dir>/<name>.vst3/Contents/x86_64-win/<name>.vst3
#   macOS:   <dir>/<name>.vst3/Contents/MacOS/<name> (bundle identifier com.Tarnel.vst3.<name>)
# The target's property TP_VST3_BUNDLE holds the bundle folder.
function(tp_add_vst3_module)
  cmake_parse_arguments(M "" "NAME;OUTPUT_DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT M_OUTPUT_NAME)
    set(M_OUTPUT_NAME ${M_NAME})
  endif()
  set(bundle ${M_OUTPUT_DIR}/${M_OUTPUT_NAME}.vst3)
  add_library(${M_NAME} MODULE ${M_SOURCES} $<TARGET_OBJECTS:tp_vst3_entry>)
  target_link_libraries(${M_NAME} PRIVATE ${M_LIBS} tp_vst3_abi)
  if(WIN32)
    set(arch x86_64-win)
    set(suffix .vst3)
  elseif(APPLE)
    # A macOS bundle: <name>.vst3/Contents/MacOS/<name> with Contents/Info.plist and PkgInfo.
    tp_vst3_mac_bundle(${M_NAME} ${M_OUTPUT_DIR} ${M_OUTPUT_NAME})
    set_target_properties(${M_NAME} PROPERTIES TP_VST3_BUNDLE ${bundle})
    return()
  else()
    set(arch x86_64-linux)
    set(suffix .so)
    tp_module_link_options(${M_NAME})
  endif()
  set_target_properties(${M_NAME} PROPERTIES
    PREFIX "" SUFFIX ${suffix} OUTPUT_NAME ${M_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/${arch}
    RUNTIME_OUTPUT_DIRECTORY ${bundle}/Contents/${arch}
    TP_VST3_BUNDLE ${bundle})
endfunction()

# The macOS bundle of a module target (built on a Mac only).
function(tp_vst3_mac_bundle target output_dir output_name)
  set(TP_BUNDLE_NAME ${output_name})
  set(TP_BUNDLE_ID com.Tarnel.vst3.${output_name})
  set(TP_BUNDLE_VERSION ${PROJECT_VERSION})
  set(plist ${CMAKE_CURRENT_BINARY_DIR}/${target}-Info.plist)
  configure_file(${PROJECT_SOURCE_DIR}/mac-platform/Info.plist.in ${plist} @ONLY)
  set_target_properties(${target} PROPERTIES
    BUNDLE TRUE BUNDLE_EXTENSION vst3 OUTPUT_NAME ${output_name} PREFIX "" SUFFIX ""
    MACOSX_BUNDLE_INFO_PLIST ${plist}
    LIBRARY_OUTPUT_DIRECTORY ${output_dir}
    CXX_VISIBILITY_PRESET hidden OBJCXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${target} PRIVATE -Wl,-undefined,error)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}-PkgInfo "BNDL????")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/${target}-PkgInfo
            ${output_dir}/${output_name}.vst3/Contents/PkgInfo
    VERBATIM)
endfunction()
