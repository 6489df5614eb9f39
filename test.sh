#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD
export CCACHE_BASEDIR="$top"

scripts/install-deps.sh

jobs=$(nproc)

# Release build: plug-in, standalone, benchmark and all tests.
scripts/configure.sh build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --test-dir build --output-on-failure -j "$jobs"

# The JUCE-free signal path under AddressSanitizer and UndefinedBehaviorSanitizer.
scripts/configure.sh build-asan -DQIV_DSP_ONLY=ON -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Tests with real threads (their names contain "Thread") under ThreadSanitizer.
scripts/configure.sh build-tsan -DQIV_DSP_ONLY=ON -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=thread -fno-omit-frame-pointer"
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R Thread

# The JUCE-free signal path cross-built for 64-bit ARM (no x86 SIMD there) and its tests run
# under qemu-aarch64: every path must give the same samples on a processor without SSE2 or AVX2.
scripts/configure.sh build-aarch64 -DQIV_DSP_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_TOOLCHAIN_FILE=$top/cmake/aarch64-linux-gnu.cmake"
cmake --build build-aarch64 -j "$jobs"
ctest --test-dir build-aarch64 --output-on-failure -j "$jobs"

# Where the host's thread meets the plug-in's timer: the real VST3 host tests and the processor's
# latency hand-over tests under ThreadSanitizer, five times over. Release flags keep it quick;
# only the targets these tests need are built.
tsan_flags="-fsanitize=thread -g1 -fno-omit-frame-pointer"
scripts/configure.sh build-tsan-host -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=$tsan_flags" "-DCMAKE_C_FLAGS=$tsan_flags"
cmake --build build-tsan-host -j "$jobs" --target QivEq_VST3 QivHostTest qiv_handover_tests
TSAN_OPTIONS="history_size=7 suppressions=$top/tests/host/tsan-suppressions.txt" \
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --test-dir build-tsan-host --output-on-failure -j "$jobs" \
        -R '^(VstHost[A-Za-z]*|HandoverFixture)\.' --repeat until-fail:5
