#!/usr/bin/env bash
# Builds everything (plug-in, test synth, tests, benchmarks) and runs every test.
# Debug build, so JUCE's assertions are live while the tests run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
build_dir=${QUAVERLY_TEST_BUILD_DIR:-build-test}

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUAVERLY_TESTS=ON >/dev/null
cmake --build "$build_dir" -j "$jobs"

# Tests never touch the real home folder or the network; anything that needs a
# display gets a virtual one.
export QUAVERLY_OFFLINE=1
export HOME="$(mktemp -d)"
mkdir -p "$HOME/.config/Quaverly"

cd "$build_dir"
# Real windows of parallel tests sit side by side on one wide virtual screen.
xvfb-run -a -s "-screen 0 4400x1400x24" ctest --output-on-failure -j "$jobs" --timeout 900
