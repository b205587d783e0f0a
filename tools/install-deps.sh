#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, once and non-interactively.
# Packages already present are left alone; apt-get runs only when something is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config ccache
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5opengl5-dev libqt5webkit5-dev
  libqwt-qt5-dev libkissfft-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  python3 python3-numpy python3-scipy python3-pil
  libedf-dev fonts-liberation2 poppler-utils
  iproute2 util-linux
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
