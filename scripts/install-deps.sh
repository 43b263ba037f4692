#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  tzdata                              # date tests set TZ to named zones
  clang libclang-rt-14-dev            # libFuzzer targets and sanitizer runtimes
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev zip unzip
  libjpeg62-turbo-dev
  imagemagick netpbm libjpeg-turbo-progs   # independent tools that made the image fixtures
  libproj-dev proj-data proj-bin
  libshp-dev shapelib
  python3-shapely python3-pyshp     # independent oracles for the clipper and shapefiles
  python3-geopandas                 # ships real Natural Earth shapefiles for tests
  libiniparser-dev
  libagg-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  nginx-light
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
