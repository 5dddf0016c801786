#!/bin/sh
# Installs the Debian packages the build, the tests and the screenshots need,
# and only those that are missing, so a prepared machine pays nothing.
set -eu

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev
qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6printsupport6
libgl-dev xvfb xdotool x11-apps imagemagick poppler-utils
libqt6sql6-sqlite libqt6sql6-psql postgresql libqcustomplot-dev libcli11-dev libzip-dev
gpsbabel desktop-file-utils appstream lintian dpkg-dev file"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

[ -z "$missing" ] && exit 0

echo "bootstrap: installing$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
