# tarnel-render, built to <build>/tools/tarnel-render. Defined from the plug-in's folder (not as a tools/
# subfolder) because a subfolder's build directory would take the executable's path.
set(TARNEL_RENDER_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(tarnel_render_io STATIC ${TARNEL_RENDER_DIR}/AudioFile.cpp ${TARNEL_RENDER_DIR}/DemoMix.cpp)
target_include_directories(tarnel_render_io PUBLIC ${TARNEL_RENDER_DIR})
target_link_libraries(tarnel_render_io PUBLIC tarnel_engine tp::sndfile)

add_executable(tarnel-render ${TARNEL_RENDER_DIR}/main.cpp)
target_link_libraries(tarnel-render PRIVATE tarnel_plugin tarnel_render_io tp::json)
set_target_properties(tarnel-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
