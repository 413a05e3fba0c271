#!/usr/bin/env bash
# Builds and runs every test: native unit tests, the same tests under AddressSanitizer + UBSan, the
# cross-thread tests under ThreadSanitizer, the Windows cross-build under wine, the browser tests of the
# editor page and the real-host checks. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
export WINEPREFIX="$PWD/.deps/wine" WINEDEBUG=-all
export CTEST_OUTPUT_ON_FAILURE=1
status=0
step() { echo; echo "=== $1"; }
# What each ctest step skipped, with the reasons (tools/skipped-tests.py), to list at the end: a skipped test
# checked nothing here, and the user should see that it did not run. A build's reports are cleared before its
# step so that only this run's are read; a missing report is noted and never changes the status.
skipped=$(mktemp)
trap 'rm -f "$skipped"' EXIT
# Empties a build's reports folder and prints where ctest is to write its report there.
fresh_reports() { rm -rf "$1/test-reports"; mkdir -p "$1/test-reports"; echo "$PWD/$1/test-reports/ctest.xml"; }
note_skipped() {
  python3 tools/skipped-tests.py "$1" "$1/test-reports" >>"$skipped" ||
    echo "run-tests: $1: the skipped tests could not be listed" >>"$skipped"
}

step "native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" -LE browser --timeout 900 --output-junit "$(fresh_reports build)" || status=1
note_skipped build

step "browser tests (editor page in chromium, end to end with the plug-in)"
# One at a time: they measure delays and drag gestures inside the page, which a loaded machine stretches.
ctest --test-dir build -j 1 -L browser --timeout 900 --output-junit "$(fresh_reports build)" || status=1
note_skipped build

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTP_SANITIZE=address,undefined -DTP_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" -L 'unit|fuzz|tsan' --timeout 900 --output-junit "$(fresh_reports build-asan)" || status=1
note_skipped build-asan

step "coverage-guided fuzzing (libFuzzer, clang, AddressSanitizer + UBSan; 30 s per target, two at a time)"
bash tools/fuzz.sh 30 2 || status=1

step "ThreadSanitizer (cross-thread tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTP_SANITIZE=thread -DTP_BUILD_BENCH=OFF >/dev/null
# Only the executables of the cross-thread tests (a test's target carries its name; reference scripts have a dot).
mapfile -t tsan_targets < <(ctest --test-dir build-tsan -N -L tsan | awk '/Test +#/ && $3 !~ /\./ {print $3}')
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$jobs" -L tsan --timeout 900 --output-junit "$(fresh_reports build-tsan)" || status=1
note_skipped build-tsan

step "Windows x64 cross-build under wine"
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake >/dev/null
cmake --build build-win -j "$jobs"
ctest --test-dir build-win -j 2 -L 'unit|fuzz|tsan|wine' --timeout 900 --output-junit "$(fresh_reports build-win)" || status=1
note_skipped build-win

step "skipped (did not run here)"
if [ -s "$skipped" ]; then cat "$skipped"; else echo "nothing"; fi
echo
if [ "$status" -eq 0 ]; then echo "run-tests: all passed"; else echo "run-tests: FAILURES" >&2; fi
exit "$status"
