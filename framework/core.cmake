# fx_core: the plug-in base (parameter state, preset slots, ".fxp" files), the API base (setup record,
# queues, user-interface tick, host hooks) and host identification. Platform parts are sibling files
# chosen here.
add_library(fx_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FileReplacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileUtf8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IFxAPIBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IPluginBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginParams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginPresets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetBank.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetFile.cpp
)
if(WIN32)
  target_sources(fx_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FileUtf8_win.cpp)
  # The system random source for temporary file names.
  target_link_libraries(fx_core PRIVATE bcrypt)
else()
  target_sources(fx_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FileUtf8_posix.cpp)
endif()
target_include_directories(fx_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# fx_editor comes from web-editor/, which is added after this folder; target names resolve at generation.
target_link_libraries(fx_core PUBLIC fx_editor fx_base tp::json)
