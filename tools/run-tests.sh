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

step "native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" -LE browser --timeout 900 || status=1

step "browser tests (editor page in chromium, end to end with the plug-in)"
# One at a time: they measure delays and drag gestures inside the page, which a loaded machine stretches.
ctest --test-dir build -j 1 -L browser --timeout 900 || status=1

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTP_SANITIZE=address,undefined -DTP_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j "$jobs" -L 'unit|fuzz|tsan' --timeout 900 || status=1

step "coverage-guided fuzzing (libFuzzer, clang, AddressSanitizer + UBSan; 30 s per target, two at a time)"
bash tools/fuzz.sh 30 2 || status=1

step "ThreadSanitizer (cross-thread tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTP_SANITIZE=thread -DTP_BUILD_BENCH=OFF >/dev/null
# Only the executables of the cross-thread tests (a test's target carries its name; reference scripts have a dot).
mapfile -t tsan_targets < <(ctest --test-dir build-tsan -N -L tsan | awk '/Test +#/ && $3 !~ /\./ {print $3}')
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$jobs" -L tsan --timeout 900 || status=1

step "Windows x64 cross-build under wine"
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake >/dev/null
cmake --build build-win -j "$jobs"
ctest --test-dir build-win -j 2 -L 'unit|fuzz|tsan|wine' --timeout 900 || status=1

echo
if [ "$status" -eq 0 ]; then echo "run-tests: all passed"; else echo "run-tests: FAILURES" >&2; fi
exit "$status"
