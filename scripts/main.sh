#!/usr/bin/env bash
# The main job: install what is needed, build the plug-in, install it for this user (the CLAP
# module into ~/.clap, the VST 3 bundle into ~/.vst3), show that real hosts find them there
# (qtractor's CLAP scanner, Ardour's VST 3 scanner), and render the demo bass line through it
# (out/demo/: input.wav, output.wav, demo.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target sarnet_clap sarnet_vst3
cmake --install build
installed="${HOME}/.clap/sarnet.clap"
echo "Installed ${installed}"
bash tests/sarnet/qtractor_scan.sh "${installed}"
installed_vst3="${HOME}/.vst3/Sarnet.vst3"
echo "Installed ${installed_vst3}"
bash tests/sarnet/vst3/ardour_scan.sh "${installed_vst3}"
SARNET_PLUGIN="${installed}" bash scripts/demo.sh
