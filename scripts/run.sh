#!/usr/bin/env bash
# Builds the plug-in, installs Quaverly.vst3 into ~/.vst3 and starts the
# standalone app (under a virtual display when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build_dir=build-release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAVERLY_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target Quaverly_VST3 Quaverly_Standalone

artefacts="$build_dir/Quaverly_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quaverly.vst3"
cp -r "$artefacts/VST3/Quaverly.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Quaverly.vst3"

app="$artefacts/Standalone/Quaverly"
if [ -n "${DISPLAY:-}" ]; then
    exec "$app" "$@"
else
    echo "No display: starting the standalone app under Xvfb (stop it with Ctrl+C)."
    exec xvfb-run -a -s "-screen 0 1600x1200x24" "$app" "$@"
fi
