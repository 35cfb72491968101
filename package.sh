#!/usr/bin/env bash
# Builds the Debian package tavrell_<version>_amd64.deb into this folder, with CPack in
# build-package/ (installed under /usr). With --check it also checks the package and tries
# it on this machine: installs it, runs it, and removes it again (needs root).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

check=false
[ "${1:-}" = --check ] && check=true
TAVRELL_PACKAGES+=(dpkg-dev file qt6-qpa-plugins)
$check && TAVRELL_PACKAGES+=(lintian desktop-file-utils appstream xvfb xauth xdotool)
install_missing_packages

# Debian's hardening flags (fortified functions, a read-only GOT bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      -DTAVRELL_TESTS=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
rm -f build-package/tavrell_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(basename build-package/tavrell_*_amd64.deb)
cp "build-package/$deb" .
echo "Made: $deb"
if $check; then
  scripts/check-package.sh "$deb" build-package/packaging/org.tavrell.Tavrell.metainfo.xml
fi
