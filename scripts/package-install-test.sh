#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root the way a user
# would (`apt-get install ./zurizo_*.deb`, with its recommendations) and runs
# both programs there: `zurizo-cli --version`, a demo card listed, the
# desktop player's --version without a display, and the installed desktop
# files where the desktop looks for them.
#
# usage: scripts/package-install-test.sh [BUILD_DIR]
# Needs root (debootstrap, chroot) and the network (the Debian mirror).
# ZURIZO_MIRROR names another mirror; ZURIZO_KEEP_ROOT=1 keeps the root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mirror=${ZURIZO_MIRROR:-http://deb.debian.org/debian}
started=$(date +%s)

if [ "$(id -u)" -ne 0 ]; then
  echo "package-install-test: needs root (debootstrap and chroot)" >&2
  exit 2
fi
(cd "$build" && cpack -G DEB >/dev/null)
shopt -s nullglob
debs=("$build"/zurizo_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "package-install-test: expected one zurizo_*.deb in $build, found ${#debs[@]}" >&2
  exit 1
fi
deb=${debs[0]}

root=$(mktemp -d /var/tmp/zurizo-clean-root.XXXXXX)
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  if [ "${ZURIZO_KEEP_ROOT:-0}" = 1 ]; then
    echo "package-install-test: root kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

echo "package-install-test: debootstrap bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
chmod 755 "$root"
# The host's /proc, /sys and /dev where binding is allowed (apt and the
# programs also work without them).
for fs in proc sys dev; do
  if mount --bind "/$fs" "$root/$fs" 2>/dev/null; then mounted+=("$root/$fs"); fi
done
# No services start inside the root (udisks2 and dbus come as recommendations).
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

echo "package-install-test: apt-get install ./$name"
in_root apt-get update -qq
in_root sh -c "cd /tmp && apt-get install -y -qq ./$name" >"$root/tmp/install.log" 2>&1 ||
  { tail -30 "$root/tmp/install.log" >&2; exit 1; }

fail=0
check() {
  local what=$1
  shift
  if "$@"; then echo "  ok: $what"; else echo "  FAILED: $what" >&2; fail=1; fi
}
version=$(in_root zurizo-cli --version)
check "zurizo-cli --version ($version)" test "$version" = "zurizo-cli $(sed -n \
  's/^project(zurizo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
check "zurizo --version without a display" in_root zurizo --version
check "map module beside the program" in_root sh -c 'test -s "$(dirname "$(readlink -f /usr/bin/zurizo)")/../lib/zurizo/zurizo-map.so" || ls /usr/lib/*/zurizo/zurizo-map.so >/dev/null'
check "a demo card made and listed" in_root sh -c \
  'zurizo-cli make-demo-card /tmp/demo.img --size 4G --recordings 2 --seconds 2 >/dev/null &&
   zurizo-cli list /tmp/demo.img | grep -q PICT0001AVI'
check "manual pages" in_root test -s /usr/share/man/man1/zurizo-cli.1.gz
check "bash completion" in_root test -s /usr/share/bash-completion/completions/zurizo-cli
check "desktop entry" in_root test -s /usr/share/applications/org.zurizo.Player.desktop
check "icon 48x48" in_root test -s /usr/share/icons/hicolor/48x48/apps/org.zurizo.Player.png
check "metainfo" in_root test -s /usr/share/metainfo/org.zurizo.Player.metainfo.xml
check "MIME type registered" in_root grep -q x-zurizo-card-image /usr/share/mime/packages/org.zurizo.Player.xml
check "udisks2 came as a recommendation" in_root sh -c \
  "dpkg-query -W -f='\${Status}' udisks2 | grep -q 'install ok installed'"
echo "package-install-test: $(($(date +%s) - started)) s"
exit $fail
