#!/usr/bin/env bash
# Remakes the README's editor screenshots (docs/editor-*.png) from the screenshot tests: the
# editor opened by the test host in a window on a private Xvfb, read from the X server.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build --target module_gui_tests -j2
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
SARNET_SCREENSHOT_DIR="$shots" tests/sarnet/with_xvfb.sh build/tests/sarnet/module_gui_tests \
  --gtest_filter='*EditorScreenshot*:*EditorEndToEnd*' >/dev/null
mkdir -p docs
# Debian's Python, which has numpy and matplotlib (scripts/setup.sh).
python="${PYTHON:-/usr/bin/python3}"
[ -x "$python" ] || python=python3
"$python" - "$shots" docs <<'PY'
import sys, pathlib
import numpy as np
import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
src, dst = map(pathlib.Path, sys.argv[1:])
wanted = {"main-100": "editor-main.png", "advanced-audition": "editor-advanced.png",
          "playing": "editor-playing.png"}
for name, out in wanted.items():
    p = src / (name + ".ppm")
    if not p.exists():
        continue
    header, rest = p.read_bytes().split(b"\n", 1)
    size, rest = rest.split(b"\n", 1)
    _, pixels = rest.split(b"\n", 1)
    w, h = map(int, size.split())
    plt.imsave(dst / out, np.frombuffer(pixels, dtype=np.uint8).reshape(h, w, 3))
    print(dst / out)
PY
