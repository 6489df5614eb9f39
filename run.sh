#!/usr/bin/env bash
# Installs what is missing, builds Release, installs the VST3 module and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD
export CCACHE_BASEDIR="$top"

scripts/install-deps.sh
scripts/configure.sh build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target QivEq_VST3 QivEq_Standalone

artefacts="$top/build/QivEq_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/QIV EQ.vst3"
cp -r "$artefacts/VST3/QIV EQ.vst3" "$HOME/.vst3/"
echo "Installed the VST3 module into $HOME/.vst3/QIV EQ.vst3"

if [ -n "${DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/QIV EQ"
else
    echo "No display: not starting the program."
    echo "Standalone program: $artefacts/Standalone/QIV EQ"
    echo "VST3 module:        $artefacts/VST3/QIV EQ.vst3"
fi
