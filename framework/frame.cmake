# fx_frame: the processing frame (channel layouts and buses, channel buffers and sample conversion, the
# latency-delayed bypass, transport) that every host binding's audio side stands on.
add_library(fx_frame STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ChannelLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IFxProcessor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IFxProcessorBuffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IFxProcessorLayouts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LatencyDelay.cpp
)
target_include_directories(fx_frame PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(fx_frame PUBLIC fx_base)
