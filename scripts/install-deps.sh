#!/usr/bin/env bash
# Installs the Debian packages vorn needs:
#   scripts/install-deps.sh build   what building the plug-ins needs (scripts/build-and-install.sh);
#   scripts/install-deps.sh [test]  that and what the tests, the fuzz targets, the Ardour session
#                                   and the benchmarks need (scripts/test.sh).
# Idempotent: does nothing when all are present. Run it as yourself: it asks sudo for the
# installation when not run as root.
set -euo pipefail

build_packages=(
    build-essential cmake ninja-build pkg-config
    nlohmann-json3-dev libfftw3-dev libboost-dev
    libcairo2-dev libfreetype-dev libharfbuzz-dev
    libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxkbcommon-x11-dev
)
test_packages=(
    git clang-16 libclang-rt-16-dev clang-format-14
    libgtest-dev libgmock-dev libbenchmark-dev
    libxcb-xtest0-dev xvfb xauth
    ardour python3
)

case "${1:-test}" in
    build) packages=("${build_packages[@]}") ;;
    test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: $0 [build|test]" >&2
        exit 2
        ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
# Passed through env: sudo drops the variables of the environment it is called in.
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
