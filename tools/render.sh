#!/usr/bin/env bash
# The main job: renders audio through the plug-in with tarnel-render.
#   bash tools/render.sh [--in in.wav --out out.wav] [options]
# Without arguments it renders the built-in demo mix to build/demo-out.wav and prints the summary.
# Installs what the build needs (tools/setup.sh) and builds build/tools/tarnel-render and the VST 3 bundle
# build/TarnelPelvane.vst3 it hosts first (--direct renders through the plug-in class in-process instead).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tarnel-render TarnelPelvane_vst3 >&2
if [ "$#" -eq 0 ]; then
  set -- --out build/demo-out.wav
fi
exec build/tools/tarnel-render "$@"
