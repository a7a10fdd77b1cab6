#!/usr/bin/env bash
# Builds everything and runs every test. Usage: ./scripts/test.sh
# With CI=true warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=${ORVANDEL_BUILD_DIR:-build}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANDEL_WERROR=$werror ${ORVANDEL_CMAKE_ARGS:-}
cmake --build "$build" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
