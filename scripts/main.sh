#!/usr/bin/env bash
# The main job: install what is needed, build the plug-in, install it into ~/.clap for this
# user, show that a real CLAP host (qtractor's scanner) finds it there, and render the demo bass
# line through it (out/demo/: input.wav, output.wav, demo.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target sarnet_clap
cmake --install build
installed="${HOME}/.clap/sarnet.clap"
echo "Installed ${installed}"
bash tests/sarnet/qtractor_scan.sh "${installed}"
SARNET_PLUGIN="${installed}" bash scripts/demo.sh
