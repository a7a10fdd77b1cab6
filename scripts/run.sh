#!/usr/bin/env bash
# Builds everything and starts the editor, with a sample ROM ready to open in the open dialog's
# first folder. Usage: ./scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=${ORVANDEL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
if [ ! -x "$build/bin/orvandel" ]; then
  echo "The editor is not built yet; the libraries and tests are."
  exit 0
fi
mkdir -p "$build/sample"
if [ -x "$build/bin/make-sample-rom" ] && [ ! -f "$build/sample/sample-emerald.gba" ]; then
  "$build/bin/make-sample-rom" "$build/sample/sample-emerald.gba"
fi
echo "Starting Orvandel; the sample ROM is in $build/sample/."
cd "$build/sample"
exec "../bin/orvandel"
