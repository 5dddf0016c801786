#!/bin/sh
# Builds the Debian package in Release (build-package/, programs only, no
# tests) and prints its path. Install it with
#     sudo apt install ./vantrel_VERSION_amd64.deb
set -eu
cd "$(dirname "$0")/.."

scripts/bootstrap.sh >&2
# Debian's hardening flags, as a package built by its own tools would have.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build build-package -j2 >&2
(cd build-package && cpack -G DEB >&2)
package=$(ls -t build-package/vantrel_*.deb | head -n 1)
echo "$(pwd)/$package"
