# The plug-in class and its framework-free parts.
#
# tarnel_engine: the oversampling engine, the state document text, the preferences file and the user files,
# with no framework dependency, so tests and tools can build on them alone.
# tarnel_add_plugin(): the plug-in class on one host binding. The binding folder holds a TarnelBinding.h
# that defines TarnelPelvaneBinding; each binding lives in its own top-level folder (minihost-binding/,
# vst3-binding/, aax-binding/) with the plug-in's binding folder tarnel/ inside.
set(TARNEL_DIR ${CMAKE_CURRENT_LIST_DIR})
# Kept in the cache so tarnel_add_plugin() finds the sources from any folder that calls it.
set(TARNEL_PLUGIN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

add_library(tarnel_engine STATIC
  ${TARNEL_DIR}/HalfBandStage.cpp
  ${TARNEL_DIR}/OversamplingEngine.cpp
  ${TARNEL_DIR}/StateDocument.cpp
  ${TARNEL_DIR}/Preferences.cpp
  ${TARNEL_DIR}/PresetName.cpp
  ${TARNEL_DIR}/UserFiles.cpp)
if(WIN32)
  target_sources(tarnel_engine PRIVATE ${TARNEL_DIR}/UserFiles_win.cpp)
elseif(NOT APPLE)  # macOS: mac-platform/UserFiles_mac.cpp
  target_sources(tarnel_engine PRIVATE ${TARNEL_DIR}/UserFiles_linux.cpp)
endif()
target_include_directories(tarnel_engine PUBLIC ${TARNEL_DIR})
target_link_libraries(tarnel_engine PUBLIC fx_core tp::json)

function(tarnel_add_plugin name binding_dir binding_target)
  set(dir ${TARNEL_PLUGIN_SOURCE_DIR})
  add_library(${name} STATIC
    ${dir}/TarnelPelvane.cpp
    ${dir}/PageMessages.cpp)
  target_include_directories(${name} PUBLIC ${dir} ${binding_dir})
  target_link_libraries(${name} PUBLIC tarnel_engine tarnel_dsp fx_core fx_frame fx_editor ${binding_target})
endfunction()

# The minimal host binding's folder is added after this one: link it by name.
get_filename_component(TARNEL_MINIHOST_DIR ${TARNEL_DIR}/../../minihost-binding ABSOLUTE)
if(TARGET tarnel_dsp AND TARGET fx_core AND EXISTS ${TARNEL_MINIHOST_DIR}/CMakeLists.txt)
  tarnel_add_plugin(tarnel_plugin ${TARNEL_MINIHOST_DIR}/tarnel fx_minihost)
endif()

if(TARGET tarnel_plugin AND TARGET tp::sndfile AND EXISTS ${TARNEL_DIR}/../../tools/tarnel-render/TarnelRender.cmake)
  include(${TARNEL_DIR}/../../tools/tarnel-render/TarnelRender.cmake)
endif()
