#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the Linux build with its
# unit, module, editor, real-host and short fuzz tests, the format and clang-tidy checks, the
# unit and module tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the
# thread tests under ThreadSanitizer, then the Windows build cross-compiled with mingw-w64 and
# tested under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

start=$SECONDS
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2
echo "Linux build and tests: $((SECONDS - start)) s"

start=$SECONDS
bash scripts/check-code.sh build
echo "Formatting and clang-tidy: $((SECONDS - start)) s"

start=$SECONDS
bash scripts/asan.sh
echo "Unit and module tests under AddressSanitizer and UndefinedBehaviorSanitizer: $((SECONDS - start)) s"

start=$SECONDS
bash scripts/tsan.sh
echo "Thread tests under ThreadSanitizer: $((SECONDS - start)) s"

start=$SECONDS
bash scripts/build-windows.sh --test
echo "Windows build and tests under wine: $((SECONDS - start)) s"
