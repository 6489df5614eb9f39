#!/usr/bin/env bash
# Installs, beside what the build needs, what the hosted benchmark measures against: the LV2
# peer equaliser it hosts as a black box. Not needed to build or test.
set -euo pipefail
exec "$(dirname "$0")/install-deps.sh" lsp-plugins-lv2
