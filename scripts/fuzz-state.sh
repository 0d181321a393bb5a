#!/usr/bin/env bash
# Fuzzes the saved-state reader for SECONDS (default 60).
#   scripts/fuzz-state.sh [SECONDS]
# Builds tests/fuzz/state_fuzzer with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, then runs it from the seed documents in
# tests/fuzz/state_corpus. New inputs go to build-fuzz/corpus (the seeds are not touched); a
# failing input is written to build-fuzz/crashes/ and the script fails.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSARNET_FUZZ=ON -DSARNET_BENCH=OFF -DSARNET_TOOLS=OFF \
  -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" -j2 --target state_fuzzer
exe=$(find "$build/tests" -type f -name state_fuzzer -perm -u+x | head -n 1)
mkdir -p "$build/corpus" "$build/crashes"
echo "== state_fuzzer for ${seconds} s (log: $build/fuzz.log)"
if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$build/crashes/" \
  "$build/corpus" "$root/tests/fuzz/state_corpus" >"$build/fuzz.log" 2>&1; then
  tail -n 60 "$build/fuzz.log"
  echo "state_fuzzer failed; the input is in $build/crashes/" >&2
  exit 1
fi
grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$build/fuzz.log"
