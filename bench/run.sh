#!/usr/bin/env bash
# Builds the benchmarks in the release preset, runs them and prints one table.
# Usage: bench/run.sh [extra Google Benchmark options, e.g. --benchmark_filter=heavy]
# BENCH_REPETITIONS (default 5) sets how many times each case runs; the table shows medians.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${BENCH_REPETITIONS:-5}
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target vorn_bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/release/bench/vorn_bench --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_format=console \
    --benchmark_out="$out" --benchmark_out_format=json "$@" >&2
python3 bench/make_table.py "$out"
