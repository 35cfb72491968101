#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (offscreen, no display): on
# database files, and those that run on both engines again on a throw-away PostgreSQL cluster.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_missing_packages
configure_and_build
start_test_cluster
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 300
