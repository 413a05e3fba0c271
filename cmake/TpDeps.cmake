# Third-party dependencies, all installed from Debian's packages by tools/setup.sh.
# Targets: tp::json, tp::ebur128, tp::gtest (with main), tp::sndfile (native), tp::benchmark (native).

if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(tp_json INTERFACE)
  target_link_libraries(tp_json INTERFACE nlohmann_json::nlohmann_json)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
  add_library(tp_ebur128 INTERFACE)
  target_link_libraries(tp_ebur128 INTERFACE PkgConfig::EBUR128)

  pkg_check_modules(SNDFILE IMPORTED_TARGET sndfile)
  if(SNDFILE_FOUND)
    add_library(tp_sndfile INTERFACE)
    target_link_libraries(tp_sndfile INTERFACE PkgConfig::SNDFILE)
    add_library(tp::sndfile ALIAS tp_sndfile)
  endif()

  find_package(GTest REQUIRED)
  add_library(tp_gtest INTERFACE)
  target_link_libraries(tp_gtest INTERFACE GTest::gtest GTest::gtest_main GTest::gmock)

  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    add_library(tp_benchmark INTERFACE)
    target_link_libraries(tp_benchmark INTERFACE benchmark::benchmark)
    add_library(tp::benchmark ALIAS tp_benchmark)
  endif()
else()
  include(TpCrossSources)
  tp_cross_sources(${CMAKE_SOURCE_DIR} TP_EBUR128_DIR)
  if(TP_EBUR128_DIR_MISSING)
    list(JOIN TP_EBUR128_DIR_MISSING ", " missing)
    message(FATAL_ERROR "not found: ${missing}: run tools/setup.sh")
  endif()

  # Header-only JSON: expose only its own folder, never the host's /usr/include.
  file(COPY /usr/include/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/xinclude)
  add_library(tp_json INTERFACE)
  target_include_directories(tp_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/xinclude)

  # libebur128 from Debian's source package (tools/setup.sh unpacks it into .deps/).
  add_library(tp_ebur128_static STATIC ${TP_EBUR128_DIR}/ebur128/ebur128.c)
  target_include_directories(tp_ebur128_static PUBLIC ${TP_EBUR128_DIR}/ebur128 PRIVATE ${TP_EBUR128_DIR}/ebur128/queue)
  target_compile_options(tp_ebur128_static PRIVATE -w)
  add_library(tp_ebur128 INTERFACE)
  target_link_libraries(tp_ebur128 INTERFACE tp_ebur128_static)

  # GoogleTest from Debian's googletest source package.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
  add_library(tp_gtest INTERFACE)
  target_link_libraries(tp_gtest INTERFACE gtest gtest_main gmock)
endif()

add_library(tp::json ALIAS tp_json)
add_library(tp::ebur128 ALIAS tp_ebur128)
add_library(tp::gtest ALIAS tp_gtest)
