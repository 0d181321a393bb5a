#!/usr/bin/env bash
# Cross-builds sarnet.clap for 64-bit Windows (build-win/plugins/sarnet/sarnet.clap) and the
# Windows test programs. Pass --test to run the tests under wine afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
toolchain=$(pwd)/cmake/mingw-w64-x86_64.cmake
# A build folder configured without the toolchain would build for this machine: start it anew.
if [ -f build-win/CMakeCache.txt ] && ! grep -q "^CMAKE_CXX_COMPILER:.*mingw" build-win/CMakeCache.txt; then
  rm -rf build-win
fi
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DSARNET_BENCH=OFF -DSARNET_TOOLS=OFF
cmake --build build-win -j2
if [ "${1:-}" = "--test" ]; then
  source scripts/wine-env.sh
  ctest --test-dir build-win --output-on-failure
  wineserver -k || true
fi
