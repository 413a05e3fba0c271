# fx_core: the plug-in base (parameter state, preset slots, ".fxp" files), the API base (setup record,
# queues, user-interface tick, host hooks) and host identification.
set(FX_CORE_SOURCES
  HostId.cpp
  IPluginBase.cpp
  PluginParams.cpp
  PluginPresets.cpp
  PresetFile.cpp
  PresetBank.cpp
  IFxAPIBase.cpp
  FileUtf8.cpp
)
if(WIN32)
  list(APPEND FX_CORE_SOURCES FileUtf8_win.cpp)
else()
  list(APPEND FX_CORE_SOURCES FileUtf8_posix.cpp)
endif()
list(TRANSFORM FX_CORE_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
# Only the sources already written take part, so the tree configures while the library grows.
set(fx_core_existing "")
foreach(src ${FX_CORE_SOURCES})
  if(EXISTS ${src})
    list(APPEND fx_core_existing ${src})
  endif()
endforeach()
add_library(fx_core STATIC ${fx_core_existing})
target_include_directories(fx_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# fx_editor comes from web-editor/, which is added after this folder; the generator expression is resolved
# once every target is known.
target_link_libraries(fx_core PUBLIC $<TARGET_NAME_IF_EXISTS:fx_editor> $<TARGET_NAME_IF_EXISTS:fx_base> tp::json)
