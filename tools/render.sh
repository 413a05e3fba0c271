#!/usr/bin/env bash
# The main job: renders audio through the plug-in with tarnel-render.
#   bash tools/render.sh [--in in.wav --out out.wav] [options]
# Without --in and --out it renders the built-in demo mix to build/demo-out.wav and prints the summary.
# Installs what this build needs (tools/setup.sh render: the compiler, cmake, the libraries, node and the
# editor page's packages; not what only the tests need) and builds build/tools/tarnel-render and the VST 3
# bundle build/TarnelPelvane.vst3 it hosts first (--direct renders through the plug-in class in-process instead).
# File names are taken from the folder it is run in, as any command takes them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  bash tools/setup.sh render >&2
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target tarnel-render TarnelPelvane_vst3 >&2
)
named_file=no
for arg in "$@"; do
  if [ "$arg" = --in ] || [ "$arg" = --out ]; then named_file=yes; fi
done
if [ "$named_file" = no ]; then
  set -- "$@" --out "$root/build/demo-out.wav"
fi
exec "$root/build/tools/tarnel-render" "$@"
