#!/usr/bin/env bash
# Builds the Debian package: a Release build in build-package/ and CPack's
# DEB generator, whose Depends come from dpkg-shlibdeps. Writes
# tessival_VERSION_amd64.deb in the top folder and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh dpkg-dev
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTESSIVAL_BUILD_TESTS=OFF -DTESSIVAL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CPACK_PACKAGE_VERSION:[A-Z]*=//p' build-package/CMakeCache.txt)
[ -n "$version" ] || version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build-package/CMakeCache.txt)
deb="tessival_${version}_amd64.deb"
mv "build-package/$deb" .
echo "$PWD/$deb"
