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
# Hosts load only what the library needs: the installed copies go without the debug info the
# build keeps for tests and debugging (a tenth of the size or less).
install_stripped() {
    strip --strip-unneeded -o "$2" "$1"
    chmod 755 "$2"
}
mkdir -p "$HOME/.clap" "$HOME/.vst3"
shopt -s nullglob
for bundle in "$bundles"/*.clap; do
    install_stripped "$bundle" "$HOME/.clap/$(basename "$bundle")"
    echo "installed $HOME/.clap/$(basename "$bundle")"
done
for bundle in "$bundles"/*.vst3; do
    target="$HOME/.vst3/$(basename "$bundle")"
    rm -rf "$target"
    cp -r "$bundle" "$target"
    for library in "$target"/Contents/*/*.so; do
        install_stripped "$bundle/${library#"$target"/}" "$library"
    done
    echo "installed $target"
done
