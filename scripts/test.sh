#!/usr/bin/env bash
# The test command: installs what is missing, checks formatting, then configures, builds and runs
# every test in the release build and in the sanitizer build (AddressSanitizer with
# UndefinedBehaviorSanitizer), and the threading tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/check-format.sh

jobs=$(nproc)
presets=(release debug)
# ThreadSanitizer runs the tests labelled "threads", which live in tests/threads/.
[ -d tests/threads ] && presets+=(tsan)
for preset in "${presets[@]}"; do
    echo "=== $preset ==="
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done
