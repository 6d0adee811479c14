#!/usr/bin/env bash
# Builds the two Debian packages, quenara-cli (the engine and the command line, Qt Core and Network only)
# and quenara (the window), the way Debian builds its own: with the hardening flags of dpkg-buildflags
# (stack protector, _FORTIFY_SOURCE, full RELRO and BIND_NOW) and reproducibly (every time taken from the
# newest entry of resources/doc/changelog, the source and build folders mapped away), so one commit gives
# the same bytes in any folder, at any time. The developer build in build/ is left as it is.
#
#   scripts/package.sh [BUILD_DIR [PACKAGE_DIR]]    default: build-package and BUILD_DIR/packages
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh --packages-only
source=$PWD
build=$(realpath -m "${1:-build-package}")
packages=$(realpath -m "${2:-$build/packages}")

SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l resources/doc/changelog -STimestamp)
export SOURCE_DATE_EPOCH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The build folder's map comes last: the compiler tries the last given map first, and the build folder
# may lie inside the source folder.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cxxflags+=" -ffile-prefix-map=$source=. -ffile-prefix-map=$build=."
ldflags=$(dpkg-buildflags --get LDFLAGS)

# Only what the packages hold: no tests, benchmarks or fuzzers.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUENARA_BUILD_TESTS=OFF -DQUENARA_BUILD_BENCH=OFF -DQUENARA_BUILD_FUZZERS=OFF \
    -DQUENARA_WERROR="${QUENARA_WERROR:-OFF}" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" --parallel "${QUENARA_PACKAGE_JOBS:-$(nproc)}"

rm -rf "$packages"
cpack --config "$build/CPackConfig.cmake" -B "$packages" >/dev/null
rm -rf "$packages/_CPack_Packages"
ls "$packages"/*.deb
