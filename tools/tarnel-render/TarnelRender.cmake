# tarnel-render, built to <build>/tools/tarnel-render. Defined from the plug-in's folder (not as a tools/
# subfolder) because a subfolder's build directory would take the executable's path.
set(TARNEL_RENDER_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
add_library(tarnel_render_io STATIC ${TARNEL_RENDER_DIR}/AudioFile.cpp ${TARNEL_RENDER_DIR}/DemoMix.cpp
            ${TARNEL_RENDER_DIR}/WavDeclaredFrames.cpp)
target_include_directories(tarnel_render_io PUBLIC ${TARNEL_RENDER_DIR})
# tp::cli (strict numbers, outputs written all or none) is defined in tools/cli, read after this folder.
target_link_libraries(tarnel_render_io PUBLIC tarnel_engine tp::sndfile tp::cli)

add_executable(tarnel-render ${TARNEL_RENDER_DIR}/main.cpp ${TARNEL_RENDER_DIR}/DirectTarget.cpp)
target_link_libraries(tarnel-render PRIVATE tarnel_plugin tarnel_render_io tp::json)
set_target_properties(tarnel-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# The VST 3 bundle and the host library are defined in folders added after this one, so the way of hosting
# is chosen once the whole tree is read. Natively the tool hosts the bundle this build makes; elsewhere, or
# without the bundle, it renders in-process only.
function(tarnel_render_choose_host)
  if(NOT WIN32 AND TARGET TarnelPelvane_vst3 AND TARGET tp::vst3host)
    target_sources(tarnel-render PRIVATE ${TARNEL_RENDER_DIR}/HostedTarget.cpp)
    target_link_libraries(tarnel-render PRIVATE tp::vst3host)
    target_compile_definitions(tarnel-render PRIVATE
      TARNEL_RENDER_BUNDLE="$<TARGET_PROPERTY:TarnelPelvane_vst3,TP_VST3_BUNDLE>")
    add_dependencies(tarnel-render TarnelPelvane_vst3)
  else()
    target_sources(tarnel-render PRIVATE ${TARNEL_RENDER_DIR}/HostedTarget_none.cpp)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tarnel_render_choose_host)
