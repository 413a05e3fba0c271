# Objective-C++ for the macOS platform layer (mac-platform/). On a Mac it compiles against the real
# frameworks. On Linux, when clang, GNUstep and the blocks runtime are installed, the same .mm files compile
# with clang against GNUstep and the project's stand-ins (platform/macos/), so their tests run here; the C++
# of the main build stays with its own compiler. TP_MAC_STANDINS says whether that Linux build is on.
set(TP_MAC_STANDINS OFF)
if(APPLE)
  enable_language(OBJCXX)
elseif(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  find_program(TP_CLANGXX NAMES clang++ clang++-14)
  find_path(TP_GNUSTEP_INCLUDE Foundation/Foundation.h PATHS /usr/include/GNUstep NO_DEFAULT_PATH)
  find_library(TP_GNUSTEP_BASE gnustep-base)
  find_library(TP_GNUSTEP_GUI gnustep-gui)
  find_library(TP_BLOCKS_RUNTIME BlocksRuntime)
  find_file(TP_BLOCK_H Block.h)
  if(TP_CLANGXX AND TP_GNUSTEP_INCLUDE AND TP_GNUSTEP_BASE AND TP_GNUSTEP_GUI AND TP_BLOCKS_RUNTIME AND TP_BLOCK_H)
    set(CMAKE_OBJCXX_COMPILER ${TP_CLANGXX})
    enable_language(OBJCXX)
    set(TP_MAC_STANDINS ON)
  else()
    message(STATUS "macOS platform layer: clang, GNUstep or the blocks runtime missing; its Linux build is off")
  endif()
endif()
