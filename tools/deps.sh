#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
          libsqlite3-dev libzip-dev libjpeg-dev googletest libgtest-dev libbenchmark-dev libgl-dev
          fonts-dejavu-core fonts-liberation2 zip unzip  # zip and unzip: the baseline of the backup benchmark
          # fonts-liberation2: the narrow sans-serif face the fixed window designs were laid out
          # for; with DejaVu alone dates and long captions no longer fit their cells
          xvfb xauth   # the desktop tests' X server and xvfb-run's helper; Qt's xcb plugin and its
                       # X libraries come with libqt6gui6
          x11-utils    # xprop: the window manager's view of a window in the desktop tests
          dbus-daemon at-spi2-core libatspi2.0-dev  # the screen reader's bus and its reading side
                                                    # in the desktop tests
          poppler-utils)  # pdfimages and pdftotext: what a printed report holds, page by page
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
