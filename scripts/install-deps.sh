#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking vorn needs.
# Idempotent: does nothing when all are present. Run as root (or with sudo available).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    clang-16 libclang-rt-16-dev clang-format-14
    libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libfftw3-dev libboost-dev
    libcairo2-dev libfreetype-dev libharfbuzz-dev
    libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxkbcommon-x11-dev libxcb-xtest0-dev xvfb xauth
    ardour python3
)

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
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
