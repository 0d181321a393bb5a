#!/usr/bin/env bash
# The demo: synthesizes a bass riff, renders it through the plug-in with the latency removed,
# and draws the original low band against the new sub. Writes out/demo/input.wav, output.wav
# and demo.png. SARNET_BUILD names the build folder (default build/); SARNET_PLUGIN, if set,
# is the module to load instead of the one built there.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${SARNET_BUILD:-build}"
python="${PYTHON:-/usr/bin/python3}"
[ -x "$python" ] || python=python3
render="$build/tools/sarnet-render/sarnet-render"
# The tool depends on the module target, so this builds (or just checks) both.
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DSARNET_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target sarnet-render >/dev/null
plugin_args=()
if [ -n "${SARNET_PLUGIN:-}" ]; then plugin_args=(--plugin "$SARNET_PLUGIN"); fi

mkdir -p out/demo
"$python" scripts/make-demo-bass.py out/demo/input.wav --notes out/demo/notes.csv
"$render" "${plugin_args[@]}" out/demo/input.wav out/demo/output.wav --align --force
"$python" scripts/plot-demo.py out/demo/input.wav out/demo/output.wav out/demo/notes.csv out/demo/demo.png
echo "demo written to out/demo/ (input.wav, output.wav, demo.png)"
