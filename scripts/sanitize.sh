#!/usr/bin/env bash
# Builds the whole project and its tests a second time, with clang and AddressSanitizer plus
# UndefinedBehaviorSanitizer, into build-asan, and runs every test there. The first report of
# either sanitizer fails the test it happens in, and so the run.
# Usage: ./scripts/sanitize.sh   (with CI=true warnings are errors, as in test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=build-asan
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

# The same options for the test runs during the build (test discovery starts every test
# program) as for ctest.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
supp=$PWD/scripts/lsan.supp
[ -f "$supp" ] && export LSAN_OPTIONS=suppressions=$supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANDEL_SANITIZE=ON -DORVANDEL_WERROR=$werror -DORVANDEL_TESTS=ON -DORVANDEL_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$(nproc)"
