#!/usr/bin/env bash
# Builds the Debian package into build/package and prints its path: only the two programs and
# what they install (no tests, tools or benchmarks), with Debian's hardening flags.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir="$root/build/package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake does not read CPPFLAGS: _FORTIFY_SOURCE rides with the compiler's own flags.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$dir" -j "$(nproc)" >&2
rm -f "$dir"/quillmere_*.deb
(cd "$dir" && cpack -G DEB >&2)
ls "$dir"/quillmere_*.deb
