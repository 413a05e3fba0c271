# fx_base: containers, texts, UTF and base64 helpers, the parameter model, the timer and the folders.
# Platform parts are sibling files chosen here.
add_library(fx_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GrowBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GrowString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IParam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiOutQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModuleHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WideFromUtf8.cpp
)
if(WIN32)
  target_sources(fx_base PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Folders_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Timer_win.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Utf16Convert_win.cpp
  )
  target_link_libraries(fx_base PUBLIC user32 shell32 kernel32)
else()
  # macOS takes its folders and timer from mac-platform/.
  if(NOT APPLE)
    target_sources(fx_base PRIVATE
      ${CMAKE_CURRENT_LIST_DIR}/Folders_linux.cpp
      ${CMAKE_CURRENT_LIST_DIR}/Timer_linux.cpp
    )
  endif()
  target_sources(fx_base PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Utf16Convert_posix.cpp)
  find_package(Threads REQUIRED)
  target_link_libraries(fx_base PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
endif()
target_include_directories(fx_base PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(fx_base PUBLIC tp::json)

# The entry point that records the module handle, for a Windows module that has no other entry point doing
# so (the AAX module links it; the VST 3 module records the handle through its own entry points).
if(WIN32)
  add_library(fx_dll_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/DllMain_win.cpp)
  target_link_libraries(fx_dll_main PUBLIC fx_base)
endif()
