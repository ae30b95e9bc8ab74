#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Skips what is already installed; uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libsdl2-dev libfreetype-dev libfontconfig-dev fonts-liberation2 libexif-dev libdbus-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # desktop application
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libxcb1-dev libxcb-shm0-dev
  qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin libjs-leaflet
  # Qt's own texts in the user's language; a font for Chinese, Japanese, Korean
  qt6-translations-l10n fonts-noto-cjk
  # tests: peer tools that check what we write
  ffmpeg dosfstools mtools libimage-exiftool-perl libxml2-utils libjpeg-turbo-progs gpsbabel
  xvfb xdotool x11-utils imagemagick at-spi2-core python3-pyatspi dbus dbus-x11 dbus-daemon python3-dbusmock
  # desktop integration and the Debian package: icons drawn from the SVG, the
  # entry's and metainfo's validators, the MIME database, manual pages, and a
  # clean Debian root to install the package into
  librsvg2-bin desktop-file-utils appstream shared-mime-info man-db groff-base dpkg-dev
  debootstrap
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
