#!/usr/bin/env bash
# Builds the thread tests with ThreadSanitizer in build-tsan/ (only those targets and what
# they link) and runs them; any reported race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(link_stress_tests)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSARNET_SANITIZE=thread \
  -DSARNET_TESTS=ON -DSARNET_BENCH=OFF -DSARNET_TOOLS=OFF >/dev/null
cmake --build build-tsan -j2 --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 history_size=4"
for t in "${targets[@]}"; do
  exe=$(find build-tsan/tests -type f -name "$t" -perm -u+x | head -n 1)
  echo "== $t (ThreadSanitizer)"
  "$exe"
done
