#!/usr/bin/env bash
# The test command: installs what is missing, checks formatting, then configures, builds and runs
# every test in the release build and in the sanitizer build (AddressSanitizer with
# UndefinedBehaviorSanitizer), the threading tests under ThreadSanitizer, and both libFuzzer
# targets (clang 16) for a short fixed run each.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
scripts/check-format.sh

jobs=$(nproc)
# The fuzz build holds just the fuzz targets (its build preset names them) and runs just them.
presets=(release debug tsan fuzz)
for preset in "${presets[@]}"; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    if [ "$preset" = tsan ]; then
        # ThreadSanitizer runs only the "threads" tests: build just what they need.
        cmake --build --preset "$preset" -j "$jobs" --target vorn_threads_tests
    else
        cmake --build --preset "$preset" -j "$jobs"
    fi
    ctest --preset "$preset" -j "$jobs"
done
