#!/usr/bin/env bash
# Runs every fuzz target coverage-guided with libFuzzer (clang, AddressSanitizer + UBSan), each for the given
# number of seconds, a few at a time. The build (build-fuzz/) holds only the fuzz targets and what they link,
# all of it with coverage counters. New inputs are kept in build-fuzz/**/fuzz-work/<target>/ and seed the
# next run; an input that crashes is left in build-fuzz/**/fuzz-artifacts/ and fails the run.
#
# usage: bash tools/fuzz.sh [SECONDS] [PARALLEL]     (defaults: 300 seconds each, 2 at a time)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
parallel=${2:-2}
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: SECONDS must be a positive whole number" >&2; exit 2; }
[[ "$parallel" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: PARALLEL must be a positive whole number" >&2; exit 2; }

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTP_SANITIZE=address,undefined -DTP_LIBFUZZER=ON -DTP_BUILD_BENCH=OFF -DTP_FUZZ_SECONDS="$seconds" >/dev/null
# Each fuzz target's test carries its target's name.
mapfile -t targets < <(ctest --test-dir build-fuzz -N -L fuzz 2>/dev/null | awk '/Test +#/ {print $3}')
((${#targets[@]})) || { echo "fuzz.sh: no fuzz targets" >&2; exit 1; }
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-fuzz -j "$parallel" -L fuzz --output-on-failure
