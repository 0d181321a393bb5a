#!/usr/bin/env bash
# Tracking quality on the bass corpus: renders every clip through the plug-in with
# sarnet-render (default settings, --align, the kick in the sidechain where there is one) and
# scores the renders and a naive baseline against the clips' notes. Prints one table per
# instrument group and writes out/quality/report.md.
#   SARNET_CORPUS  the corpus folder (default: ../shared/bass-corpus beside the repository)
#   SARNET_BUILD   the build folder (default: build)
#   SARNET_PLUGIN  a module to load instead of the one built there
#   SARNET_OUT     the folder for renders and report (default: out/quality)
set -euo pipefail
cd "$(dirname "$0")/../.."
corpus="${SARNET_CORPUS:-../shared/bass-corpus}"
build="${SARNET_BUILD:-build}"
python="${PYTHON:-/usr/bin/python3}"
[ -x "$python" ] || python=python3
if [ ! -f "$corpus/manifest.json" ]; then
  echo "run.sh: no bass corpus at '$corpus' (set SARNET_CORPUS)" >&2
  exit 1
fi

# The tool depends on the module target, so this builds (or just checks) both.
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DSARNET_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target sarnet-render >/dev/null
render="$build/tools/sarnet-render/sarnet-render"
plugin_args=()
if [ -n "${SARNET_PLUGIN:-}" ]; then plugin_args=(--plugin "$SARNET_PLUGIN"); fi

out="${SARNET_OUT:-out/quality}"
mkdir -p "$out/renders"
"$python" -c 'import json, sys
for c in json.load(open(sys.argv[1])): print(c["id"], c["wav"], c.get("kick") or "")' "$corpus/manifest.json" |
while read -r id wav kick; do
  kick_args=()
  if [ -n "$kick" ]; then kick_args=(--kick "$corpus/$kick"); fi
  "$render" "${plugin_args[@]}" "$corpus/$wav" "$out/renders/$id.wav" --align --force "${kick_args[@]}"
  echo "rendered $id" >&2
done
"$python" bench/quality/score.py --corpus "$corpus" --renders "$out/renders" --report "$out/report.md"
echo "report written to $out/report.md" >&2
