#!/usr/bin/env bash
# Installs the Debian packages Tessival needs to build, run and test.
# Idempotent and silent when everything is already there. Run as root (or
# with sudo available).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libx11-dev
  libpng-dev zlib1g-dev  # zlib: tessival-render's PNG; libpng: the benchmarks' start-up floor
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev  # text: faces found through fontconfig, glyphs rendered by
                                     # FreeType (and the native start-up floor of the benchmarks)
  fonts-liberation fonts-wqy-microhei
  poppler-utils  # the print tests read back the PDF pages they print
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
