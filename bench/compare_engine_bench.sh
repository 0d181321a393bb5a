#!/usr/bin/env bash
# Runs two builds' engine_bench in turn (ROUNDS times each, alternating, so both see the same
# machine load) and prints each benchmark's best _min time per build and the ratio NEW / BASE.
#   bench/compare_engine_bench.sh BASE_BUILD NEW_BUILD [ROUNDS]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BASE_BUILD NEW_BUILD [ROUNDS]" >&2
  exit 2
fi
base="$1/bench/engine_bench"
new="$2/bench/engine_bench"
rounds="${3:-2}"
python="${PYTHON:-/usr/bin/python3}"
[ -x "$python" ] || python=python3
for b in "$base" "$new"; do
  [ -x "$b" ] || { echo "compare_engine_bench.sh: no $b" >&2; exit 2; }
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for ((i = 0; i < rounds; ++i)); do
  for which in base new; do
    bin="$base"; [ "$which" = new ] && bin="$new"
    "$bin" --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
      --benchmark_format=json --benchmark_out_format=json --benchmark_out="$tmp/$which.$i.json" >/dev/null
  done
done
"$python" - "$tmp" "$rounds" <<'PY'
import glob, json, sys
tmp, rounds = sys.argv[1], int(sys.argv[2])
best = {"base": {}, "new": {}}
for which in best:
    for path in glob.glob(f"{tmp}/{which}.*.json"):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("aggregate_name") != "min":
                continue
            name = b["run_name"]
            best[which][name] = min(best[which].get(name, float("inf")), b["cpu_time"])
print(f"{'benchmark':44} {'base':>10} {'new':>10} {'new/base':>9}")
for name in sorted(best["base"]):
    a, n = best["base"][name], best["new"].get(name)
    if n is None:
        continue
    print(f"{name:44} {a:10.4f} {n:10.4f} {n / a:9.3f}")
PY
