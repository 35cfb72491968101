# Shared by run.sh and test.sh: install what the build needs, then configure and build.
# shellcheck shell=bash

TAVRELL_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-image-formats-plugins qt6-translations-l10n
  postgresql postgresql-client postgresql-contrib libicu-dev libsodium-dev libssl-dev libsqlite3-dev libxcb1-dev libxlsxwriter-dev libzip-dev libexpat1-dev libpq-dev mdbtools-dev python3-openpyxl sqlite3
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

# A throw-away PostgreSQL cluster for the tests' server runs: initdb and pg_ctl in a temporary
# folder, listening on a Unix socket there and on no network address, as the postgres account
# when run as root (the server refuses to run as root). TAVRELL_TEST_SERVER names it to the
# tests; it is stopped and removed when the script ends.
start_test_cluster() {
  local bin
  bin=$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d 2>/dev/null | sort -V | tail -1)
  [ -x "$bin/initdb" ] || { echo "no PostgreSQL server installed" >&2; return 1; }
  TAVRELL_CLUSTER_DIR=$(mktemp -d /tmp/tavrell-pg.XXXXXX)
  TAVRELL_CLUSTER_BIN=$bin
  TAVRELL_CLUSTER_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$TAVRELL_CLUSTER_DIR"
    TAVRELL_CLUSTER_AS=(runuser -u postgres --)
  fi
  trap stop_test_cluster EXIT
  "${TAVRELL_CLUSTER_AS[@]}" "$bin/initdb" -D "$TAVRELL_CLUSTER_DIR/data" -A trust -U tavrell -E UTF8 \
    --locale=C.UTF-8 --no-sync >/dev/null
  "${TAVRELL_CLUSTER_AS[@]}" "$bin/pg_ctl" -D "$TAVRELL_CLUSTER_DIR/data" -l "$TAVRELL_CLUSTER_DIR/server.log" -w \
    -o "-c listen_addresses='' -k $TAVRELL_CLUSTER_DIR -c fsync=off -c max_connections=300" start >/dev/null
  export TAVRELL_TEST_SERVER="postgresql:///postgres?host=${TAVRELL_CLUSTER_DIR//\//%2F}&user=tavrell"
}

stop_test_cluster() {
  if [ -n "${TAVRELL_CLUSTER_DIR:-}" ] && [ -d "$TAVRELL_CLUSTER_DIR/data" ]; then
    "${TAVRELL_CLUSTER_AS[@]}" "$TAVRELL_CLUSTER_BIN/pg_ctl" -D "$TAVRELL_CLUSTER_DIR/data" -m immediate -w stop \
      >/dev/null 2>&1 || true
    rm -rf "$TAVRELL_CLUSTER_DIR"
  fi
}
