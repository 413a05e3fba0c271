# The plug-in's settings (preferences, user presets) that tests make go to a folder of the build's own, never
# to the user's: every test's environment names it (a test that wants a folder of its own sets one itself).
set(TP_TEST_SETTINGS ${CMAKE_BINARY_DIR}/test-settings)
file(MAKE_DIRECTORY ${TP_TEST_SETTINGS})
set(TP_SETTINGS_ENV XDG_CONFIG_HOME=${TP_TEST_SETTINGS})

include(TpGtestSkip)

# Where the test programs write their reports (GoogleTest's XML, one file per program, rewritten each run).
set(TP_TEST_REPORTS ${CMAKE_BINARY_DIR}/test-reports)

# tp_add_gtest(NAME <name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#              [PYREFS <python scripts...>] [ENV <VAR=value...>] [TIMEOUT <s>])
#
# Builds one GoogleTest executable and registers it with CTest (under wine in the Windows cross-build).
# Every test gets the label "unit" unless LABELS says otherwise; label "tsan" marks the cross-thread tests
# that the ThreadSanitizer build runs.
# PYREFS: independent reference scripts (python3, only `math`). Each runs as a CTest fixture before the test
# with `--out <dir>` and writes its expected values there; the test finds the folder in $TP_REF_DIR.
function(tp_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;PYREFS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tp::gtest)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env ${TP_SETTINGS_ENV} ${T_ENV})
  if(T_PYREFS)
    set(refdir ${CMAKE_CURRENT_BINARY_DIR}/ref/${T_NAME})
    set(i 0)
    foreach(script ${T_PYREFS})
      get_filename_component(abs ${script} ABSOLUTE)
      get_filename_component(stem ${script} NAME_WE)
      add_test(NAME ${T_NAME}.ref.${stem} COMMAND python3 ${abs} --out ${refdir})
      set_tests_properties(${T_NAME}.ref.${stem} PROPERTIES FIXTURES_SETUP ${T_NAME}.refs LABELS "${T_LABELS}")
    endforeach()
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED ${T_NAME}.refs)
    list(APPEND env TP_REF_DIR=${refdir})
  endif()
  # Each program reports its cases, the reasons of those that skipped included, in a file named after its test
  # in the build's test-reports/gtest/ (tools/run-tests.sh lists the skipped ones). The path is relative to
  # the test's working folder: GoogleTest built for Windows would append an absolute POSIX path to that folder,
  # as such a path has no drive letter.
  file(RELATIVE_PATH reports ${CMAKE_CURRENT_BINARY_DIR} ${TP_TEST_REPORTS}/gtest)
  list(APPEND env WINEDEBUG=-all GTEST_OUTPUT=xml:${reports}/${T_NAME}.xml)
  # A program whose every case skipped (GTEST_SKIP: what they need is missing here) is reported as skipped,
  # not as passed. CTest lets a skip pattern win over the exit status, so the pattern matches only the end of
  # GoogleTest's summary when no case passed and nothing follows the skipped cases: no list of failed ones, no
  # sanitizer's report at exit (TpGtestSkip.cmake); anything else is judged by the exit status. A program of
  # which only some cases skipped passes or fails by the others, and the test command lists its skipped cases
  # with their reasons.
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}"
                       SKIP_REGULAR_EXPRESSION "${TP_GTEST_SKIP_PATTERN}")
endfunction()

# tp_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <targets...>] [CORPUS <dir>])
#
# The sources define LLVMFuzzerTestOneInput. With clang and TP_LIBFUZZER=ON the target is a real libFuzzer
# binary; otherwise it links a small driver that replays the corpus and a fixed number of deterministic
# mutations of it, and runs as a CTest test (label "fuzz"), so every build exercises the parser.
# In a libFuzzer build every library is compiled with coverage counters too (the parsers live there), and
# each target's CTest test (label "fuzz") runs it coverage-guided for TP_FUZZ_SECONDS from its corpus.
option(TP_LIBFUZZER "Build fuzz targets with libFuzzer (clang)" OFF)
set(TP_FUZZ_SECONDS 30 CACHE STRING "Seconds each libFuzzer target runs in its CTest test")
if(TP_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
function(tp_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  if(TP_LIBFUZZER)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # New inputs go to a work folder; the checked-in corpus is only read.
    set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz-work/${F_NAME})
    set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts)
    file(MAKE_DIRECTORY ${work} ${artifacts})
    set(args -max_total_time=${TP_FUZZ_SECONDS} -timeout=30 -print_final_stats=1
        -artifact_prefix=${artifacts}/${F_NAME}- ${work})
    if(F_CORPUS)
      get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
      list(APPEND args ${corpus})
    endif()
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${args})
    math(EXPR limit "${TP_FUZZ_SECONDS} * 2 + 300")
    set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz" TIMEOUT ${limit} ENVIRONMENT "${TP_SETTINGS_ENV}")
  else()
    target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/FuzzDriver.cpp)
    if(F_CORPUS)
      get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
    else()
      set(corpus "")
    endif()
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${corpus})
    set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz" TIMEOUT 600 ENVIRONMENT "WINEDEBUG=-all;${TP_SETTINGS_ENV}")
  endif()
endfunction()

# tp_add_command_test(NAME <name> STATUS <code> [STDOUT <regex>] [STDERR <regex>] [KEEP <file>]
#                     [ENV <VAR=value...>] COMMAND <target> [<args...>])
#
# Runs a command-line tool built here (under wine in the Windows cross-build) as a CTest test (label "unit")
# that passes only when the tool exits with STATUS and its output matches the patterns. KEEP: a file that must
# come through the run unchanged (see tests/support/CheckCommand.cmake).
function(tp_add_command_test)
  cmake_parse_arguments(C "" "NAME;STATUS;STDOUT;STDERR;KEEP" "ENV;COMMAND" ${ARGN})
  list(POP_FRONT C_COMMAND tool)
  add_test(NAME ${C_NAME}
           COMMAND ${CMAKE_COMMAND} -DSTATUS=${C_STATUS} "-DSTDOUT=${C_STDOUT}" "-DSTDERR=${C_STDERR}" "-DKEEP=${C_KEEP}"
                   -P ${PROJECT_SOURCE_DIR}/tests/support/CheckCommand.cmake
                   -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${tool}> ${C_COMMAND})
  set(env ${TP_SETTINGS_ENV} ${C_ENV})
  list(APPEND env WINEDEBUG=-all)
  set_tests_properties(${C_NAME} PROPERTIES LABELS unit TIMEOUT 300 ENVIRONMENT "${env}")
endfunction()
