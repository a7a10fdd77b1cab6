#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench, runs them on the offscreen platform and
# writes the table of figures (ours, baseline, ratio, goal) to stdout, bench/results.md and the
# results section of bench/README.md.
#   scripts/bench.sh            three repetitions, medians
#   REPETITIONS=5 scripts/bench.sh
#   scripts/bench.sh --build-only   the Release build alone, as CI runs it
# Each memory figure runs in a process of its own, so that nothing measured before it has
# already grown the heap.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
repetitions=${REPETITIONS:-3}
build_only=false
case ${1:-} in
--build-only) build_only=true ;;
"") ;;
*) echo "usage: scripts/bench.sh [--build-only]" >&2; exit 2 ;;
esac

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANDEL_WERROR=ON >/dev/null
cmake --build "$build" --target orvandel_bench
$build_only && exit 0

command -v python3 >/dev/null || { echo "bench.sh: python3 is needed for the table (apt-get install python3)" >&2; exit 2; }

bin=$build/bench/orvandel_bench
[ -x "$bin" ] || { echo "bench.sh: $bin was not built (is libbenchmark-dev installed?)" >&2; exit 2; }

export QT_QPA_PLATFORM=offscreen
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Each memory figure in a process of its own: one that ran before would leave the heap grown
# (and the allocator's thresholds moved) for the next.
memory=()
while IFS= read -r name; do
    name=${name%%/*}
    "$bin" --benchmark_filter="^$name(/|\$)" --benchmark_out="$out/$name.json" --benchmark_out_format=json
    memory+=("$out/$name.json")
done < <("$bin" --benchmark_list_tests --benchmark_filter=Memory)
"$bin" --benchmark_filter=-Memory --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/main.json" --benchmark_out_format=json

{
    echo "Produced by \`scripts/bench.sh\` (REPETITIONS=$repetitions) on $(uname -srm), $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo
    python3 "$root/bench/table.py" "${memory[@]}" "$out/main.json"
} > "$root/bench/results.md"
# The same table into the README, between its markers.
python3 - "$root/bench/README.md" "$root/bench/results.md" <<'PY'
import sys
readme_path, results_path = sys.argv[1], sys.argv[2]
readme = open(readme_path, encoding="utf-8").read()
results = open(results_path, encoding="utf-8").read().strip()
begin = "<!-- results:begin (written by scripts/bench.sh) -->"
end = "<!-- results:end -->"
if begin in readme and end in readme:
    head, rest = readme.split(begin, 1)
    _, tail = rest.split(end, 1)
    open(readme_path, "w", encoding="utf-8").write(head + begin + "\n" + results + "\n" + end + tail)
PY
echo
cat "$root/bench/results.md"
