# Shared by run.sh and test.sh: install what the build needs, then configure and build.
# shellcheck shell=bash

TAVRELL_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-image-formats-plugins qt6-translations-l10n
  postgresql postgresql-contrib libicu-dev libsodium-dev libssl-dev libsqlite3-dev libxcb1-dev libxlsxwriter-dev libzip-dev mdbtools-dev python3-openpyxl
  fonts-noto-cjk
)

install_missing_packages() {
  local missing=()
  local p
  for p in "${TAVRELL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" "$@"
}
