#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each for a while, starting
# from its committed seeds. Any crash, leak or broken rule fails the run; the inputs that caused
# them are kept in build-fuzz/findings/<target>/.
# Usage: ./scripts/fuzz.sh [seconds per target, default 20] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
[ $# -gt 0 ] && shift
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [seconds per target] [target...]" >&2; exit 2 ;; esac

./scripts/deps.sh
# libFuzzer and the sanitizer runtimes are only a recommendation of clang's packages.
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANDEL_FUZZ=ON -DORVANDEL_TESTS=OFF -DORVANDEL_BENCH=OFF -DORVANDEL_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_all --parallel "$(nproc)"

bin=$build/fuzz/bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$bin"/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=()
for t in "${targets[@]}"; do
  exe=$bin/fuzz_$t
  [ -x "$exe" ] || { echo "no fuzz target '$t'" >&2; failed+=("$t"); continue; }
  # The corpus grows in the build folder; the committed seeds stay as they are.
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  log=$build/findings/$t.log
  echo "== $t: ${seconds}s"
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus" "fuzz/$t/seeds" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$log" | tr '\n' ' '; echo
  else
    echo "!! $t found a problem; log: $log"
    grep -E -m12 -A3 'FUZZ CHECK FAILED|^  [a-z ]+ \([0-9]+ bytes\)|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" || true
    grep -E 'Test unit written to' "$log" | sed "s|.*Test unit written to |   again with: $exe |" || true
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "Fuzzing passed: ${targets[*]}"
