#!/usr/bin/env bash
# Installs what is missing, builds Tavrell into build/, makes a demo database on the first
# run and starts the program. Arguments go to the program (e.g. --database PATH).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

install_missing_packages
configure_and_build --target tavrell tavrell-db

if [ ! -e build/Data.mdb ]; then
  echo
  echo "Making the demo database build/Data.mdb."
  if [ -z "${TAVRELL_ADMIN_PASSWORD:-}" ]; then
    echo "Choose the demo password: it signs in the accounts admin (super user), 操作员 and 业务员 (ordinary users)."
  fi
  build/tavrell-db demo build/Data.mdb --admin admin
  echo "Sign in as admin with the password you chose."
  echo
fi

# The demo password was for making the database only: the program and whatever it starts
# must not find it in their environment.
unset TAVRELL_ADMIN_PASSWORD
exec build/tavrell "$@"
