#!/usr/bin/env bash
# Installs what Quenara needs on Debian 12 (only what is missing), then configures and builds it in
# build/. Safe to run again: a second run installs nothing and rebuilds only what changed.
#
#   scripts/setup.sh                   install and build
#   scripts/setup.sh --packages-only   install only (EXTRA_PACKAGES names further Debian packages)
#
# QUENARA_WERROR=ON makes every compiler warning an error (CI builds so); it is kept in build/ until set
# again.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
    libcurl4-openssl-dev
    ffmpeg python3
    xvfb xauth fonts-dejavu-core
    qt6-translations-l10n
    desktop-file-utils appstream lintian dpkg-dev file
    ${EXTRA_PACKAGES:-}
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ "${1:-}" = --packages-only ]; then
    exit 0
fi

options=()
if [ -n "${QUENARA_WERROR:-}" ]; then
    options+=(-DQUENARA_WERROR="$QUENARA_WERROR")
fi
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
elif ((${#options[@]})); then
    cmake -S . -B build "${options[@]}" >/dev/null
fi
cmake --build build --parallel
