#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quick when everything is present: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qtbase5-dev qtbase5-private-dev qtdeclarative5-dev qtquickcontrols2-5-dev
  libqt5serialport5-dev libqt5serialbus5-dev libqt5sql5-sqlite libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-window2
  qml-module-qtquick-layouts qml-module-qtquick-dialogs qml-module-qt-labs-platform
  libboost-dev libopencv-dev libdxflib-dev libpolyclipping-dev libgmp-dev
  libgtest-dev libgmock-dev libbenchmark-dev libgsl-dev libgeos-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core fonts-wqy-microhei qttranslations5-l10n
  python3 python3-ezdxf python3-cbor2 python3-pymodbus python3-serial-asyncio librecad-data
  sqlite3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
