#!/usr/bin/env bash
# Builds the plug-in and its unit and module tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs them once; any finding fails the run. The
# allocation-counting tests (they replace the C allocator), the real hosts' scanners (they would
# need the sanitizer runtime preloaded), the editor in a real window (the X and OpenGL libraries
# keep memory to the end, which the leak checker would report; CLAP and VST3 alike) and the fuzz run (sanitized
# already) are left to the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARNET_SANITIZE=address \
  -DSARNET_TESTS=ON -DSARNET_BENCH=OFF -DSARNET_TOOLS=OFF >/dev/null
cmake --build build-asan -j2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j2 -E '^(qtractor_plugin_scan|ardour_vst3_scan|state_fuzz_short|module_gui_tests|vst3_gui_tests)$'
