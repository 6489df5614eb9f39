#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as arguments; does
# nothing when all are present.
set -euo pipefail

packages=(cmake make g++ pkg-config ninja-build ccache libgtest-dev
          juce-modules-source juce-modules-source-data
          libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
          libxcursor-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
          xvfb xauth x11-utils xdotool valgrind
          g++-aarch64-linux-gnu qemu-user
          "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
