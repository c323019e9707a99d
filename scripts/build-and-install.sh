#!/usr/bin/env bash
# Builds every plug-in in release mode and installs its bundles for the current user:
# CLAP bundles into ~/.clap, VST3 bundles into ~/.vst3. Installs only what the build needs and
# builds the plug-ins alone, without the tests (scripts/test.sh brings those, and turns them on
# again in the release build).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build
cmake --preset release -DVORN_TESTS=OFF
cmake --build --preset release

bundles=build/release/bundles
mkdir -p "$HOME/.clap" "$HOME/.vst3"
shopt -s nullglob
for bundle in "$bundles"/*.clap; do
    install -m 755 "$bundle" "$HOME/.clap/"
    echo "installed $HOME/.clap/$(basename "$bundle")"
done
for bundle in "$bundles"/*.vst3; do
    rm -rf "$HOME/.vst3/$(basename "$bundle")"
    cp -r "$bundle" "$HOME/.vst3/"
    echo "installed $HOME/.vst3/$(basename "$bundle")"
done
