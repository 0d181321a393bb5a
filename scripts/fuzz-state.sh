#!/usr/bin/env bash
# Fuzzes the saved-state load for SECONDS (default 60), split between two targets: the document
# reader alone (state_fuzzer) and the plug-in's own clap.state load through the ABI, from stream
# bytes to applied parameters and a rebuilt engine (module_state_fuzzer).
#   scripts/fuzz-state.sh [SECONDS]
# Builds them with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, then runs each from the seed documents in tests/fuzz/state_corpus and the golden
# fresh-state document. New inputs go to build-fuzz/corpus-<target> (the seeds are not touched);
# a failing input is written to build-fuzz/crashes/ and the script fails.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-fuzz
targets=(state_fuzzer module_state_fuzzer)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSARNET_FUZZ=ON -DSARNET_SANITIZE=address -DSARNET_TESTS=ON -DSARNET_BENCH=OFF -DSARNET_TOOLS=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"
mkdir -p "$build/crashes"
per_target=$(( (seconds + ${#targets[@]} - 1) / ${#targets[@]} ))
for t in "${targets[@]}"; do
  exe=$(find "$build/tests" -type f -name "$t" -perm -u+x | head -n 1)
  corpus=$build/corpus-$t
  mkdir -p "$corpus"
  # The golden document is a seed of both; the module fuzzer reads one leading byte first.
  cp "$root/tests/support/golden/fresh_state.json" "$corpus/golden.json"
  log=$build/$t.log
  echo "== $t for ${per_target} s (log: $log)"
  if ! "$exe" -max_total_time="$per_target" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$root/tests/fuzz/state.dict" -artifact_prefix="$build/crashes/$t-" \
    "$corpus" "$root/tests/fuzz/state_corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$t failed; the input is in $build/crashes/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$log"
done
