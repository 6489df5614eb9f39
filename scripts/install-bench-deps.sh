#!/usr/bin/env bash
# Installs what the hosted benchmark measures against, beside the build's own packages: the
# LV2 peer equaliser it hosts as a black box. Not needed to build or test; does nothing when present.
set -euo pipefail
cd "$(dirname "$0")"
./install-deps.sh

packages=(lsp-plugins-lv2)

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
