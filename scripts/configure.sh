#!/usr/bin/env bash
# configure.sh BUILD_DIR [cmake args...]: configures once; later calls reuse the cache.
set -euo pipefail
dir=$1; shift
top=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$top"
if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@"
fi
