#!/usr/bin/env bash
# Installs, only when missing, every Debian package the build, the tests and the benchmarks
# need. Quiet when everything is there; runs `apt-get update` once, only when something must
# be installed.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries the program links
  zlib1g-dev libpng-dev libjpeg-dev libtiff-dev libgif-dev libfreetype-dev libfontconfig-dev
  qt6-base-dev
  # fonts the drawing layer and the headless tests use
  fontconfig fonts-liberation2 fonts-dejavu-core fonts-urw-base35
  # outside oracles and references (tests and benchmarks only)
  pngcheck libtiff-tools libjpeg-turbo-progs imagemagick python3 python3-pil python3-numpy python3-fonttools
  libpotrace-dev libleptonica-dev libcairo2-dev libopencv-dev
  python3-opencv python3-skimage python3-scipy python3-shapely
  fonts-wine ghostscript
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package lock (several builds on one machine): wait for it.
lock=(-o DPkg::Lock::Timeout=900)
$sudo apt-get "${lock[@]}" update -qq
$sudo apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
