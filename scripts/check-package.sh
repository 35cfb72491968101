#!/usr/bin/env bash
# Checks the package DEB: lintian, the desktop entry, the AppStream data; then installs it,
# runs the installed programs (the database tool on a temporary file, the program far enough
# to show its first-start window on a fresh data folder) and removes it again.
set -euo pipefail
deb=$1
metainfo=$2

echo "== lintian"
lintian --fail-on error --info "$deb"
echo "== desktop-file-validate"
desktop-file-validate packaging/tavrell.desktop
echo "== appstreamcli validate"
appstreamcli validate --no-net "$metainfo"

if dpkg-query -W -f='${Status}' tavrell 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-package: tavrell is installed on this machine already; not touching it" >&2
  exit 1
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "== dpkg -i"
"${sudo[@]}" dpkg -i "$deb"
work=$(mktemp -d)
cleanup() {
  "${sudo[@]}" dpkg -r tavrell >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the installed programs"
/usr/bin/tavrell --version
/usr/bin/tavrell-db --version
TAVRELL_ADMIN_PASSWORD=check-only /usr/bin/tavrell-db create "$work/check.mdb" --admin admin
/usr/bin/tavrell-db check "$work/check.mdb"
# The program on a fresh data folder, as after the installation: its first-start window.
mkdir -p "$work/home" "$work/runtime"
chmod 0700 "$work/runtime"
env -u TAVRELL_DATABASE HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_RUNTIME_DIR="$work/runtime" xvfb-run -a sh -c '
  /usr/bin/tavrell & pid=$!
  found=$(timeout 30 xdotool search --sync --name "Tavrell - 首次使用" | head -n1)
  kill $pid
  wait $pid 2>/dev/null || true
  test -n "$found"'
echo "first-start window: shown"
test ! -e "$work/data/Tavrell/Data.mdb"

echo "== dpkg -r"
"${sudo[@]}" dpkg -r tavrell
test ! -e /usr/bin/tavrell && test ! -e /usr/bin/tavrell-db
trap 'rm -rf "$work"' EXIT
echo "package checked: $deb"
