#!/usr/bin/env bash
# Renders every clip of the bass corpus and of the recorded basses through two builds'
# sarnet-render (each loading the module built beside it) and compares the renders byte for
# byte: a change meant to keep the plug-in's output as it is must leave every render identical.
#   bench/quality/compare_renders.sh BASE_BUILD NEW_BUILD
# Every .wav of the corpus folders is rendered with --align at default settings, the clip's
# .kick.wav in the "Kick" sidechain where it has one, as run.sh does. The base build's renders
# are kept and reused while they are newer than its module. Prints one line per clip that
# differs and a summary; exits 1 when any render differs or fails.
#   SARNET_CORPUS     the synthetic corpus (default: ../shared/bass-corpus beside the repository)
#   SARNET_REAL_BASS  the recorded basses (default: ../shared/real-bass), notes/ included
#   SARNET_OUT        the folder for renders (default: out/compare)
#   SARNET_JOBS       renders run at once (default: 2)
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 BASE_BUILD NEW_BUILD" >&2
  exit 2
fi
base="$(cd "$1" && pwd)"
new="$(cd "$2" && pwd)"
cd "$(dirname "$0")/../.."
corpus="${SARNET_CORPUS:-../shared/bass-corpus}"
real="${SARNET_REAL_BASS:-../shared/real-bass}"
out="${SARNET_OUT:-out/compare}"
jobs="${SARNET_JOBS:-2}"

for b in "$base" "$new"; do
  if [ ! -x "$b/tools/sarnet-render/sarnet-render" ]; then
    echo "compare_renders.sh: no sarnet-render in '$b' (build the sarnet-render target)" >&2
    exit 2
  fi
done
base_module="$base/plugins/sarnet/sarnet.clap"

clips=()
for dir in "$corpus" "$real" "$real/notes"; do
  [ -d "$dir" ] || continue
  for wav in "$dir"/*.wav; do
    [ -e "$wav" ] || continue
    case "$wav" in *.kick.wav) continue ;; esac
    clips+=("$wav")
  done
done
if [ ${#clips[@]} -eq 0 ]; then
  echo "compare_renders.sh: no clips in '$corpus' or '$real'" >&2
  exit 2
fi
mkdir -p "$out/base" "$out/new"

# One clip: both renders (the base one only when missing or older than the base module), then
# the comparison. Prints "same NAME", "differs NAME" or "failed NAME".
render_one() {
  local wav="$1" base="$2" new="$3" out="$4" base_module="$5"
  local dir name kick_args=()
  dir="$(basename "$(dirname "$wav")")"
  name="$dir-$(basename "$wav" .wav)"
  if [ -f "${wav%.wav}.kick.wav" ]; then kick_args=(--kick "${wav%.wav}.kick.wav"); fi
  if [ ! -f "$out/base/$name.wav" ] || [ "$base_module" -nt "$out/base/$name.wav" ]; then
    "$base/tools/sarnet-render/sarnet-render" "$wav" "$out/base/$name.wav" --align --force "${kick_args[@]}" \
      >/dev/null 2>&1 || { echo "failed $name (base)"; return 0; }
  fi
  "$new/tools/sarnet-render/sarnet-render" "$wav" "$out/new/$name.wav" --align --force "${kick_args[@]}" \
    >/dev/null 2>&1 || { echo "failed $name (new)"; return 0; }
  if cmp -s "$out/base/$name.wav" "$out/new/$name.wav"; then echo "same $name"; else echo "differs $name"; fi
}
export -f render_one

results="$(printf '%s\0' "${clips[@]}" |
  xargs -0 -P"$jobs" -I{} bash -c 'render_one "$@"' _ {} "$base" "$new" "$out" "$base_module" || true)"
same="$(grep -c '^same ' <<<"$results" || true)"
grep -v '^same ' <<<"$results" | sed '/^$/d' || true
echo "$same of ${#clips[@]} renders identical"
[ "$same" -eq "${#clips[@]}" ]
