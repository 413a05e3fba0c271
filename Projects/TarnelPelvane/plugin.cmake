# The plug-in class and its framework-free parts.
#
# tarnel_engine: the oversampling engine, the state document text and the preferences file, with no
# framework dependency, so tests and tools can build on them alone.
set(TARNEL_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(tarnel_engine STATIC
  ${TARNEL_DIR}/HalfBandStage.cpp
  ${TARNEL_DIR}/OversamplingEngine.cpp)
target_include_directories(tarnel_engine PUBLIC ${TARNEL_DIR})
target_link_libraries(tarnel_engine PUBLIC tp::json)

target_sources(tarnel_engine PRIVATE
  ${TARNEL_DIR}/StateDocument.cpp
  ${TARNEL_DIR}/Preferences.cpp
  ${TARNEL_DIR}/UserFiles.cpp)
if(WIN32)
  target_sources(tarnel_engine PRIVATE ${TARNEL_DIR}/UserFiles_win.cpp)
else()
  target_sources(tarnel_engine PRIVATE ${TARNEL_DIR}/UserFiles_linux.cpp)
endif()
