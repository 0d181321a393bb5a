#!/usr/bin/env bash
# Runs Debian's Ardour VST 3 scanner on the built bundle and checks what it indexed: Sarnet
# with its class id, vendor, category and version, its buses (2 main inputs, 2 sidechain
# inputs, 2 outputs, 1 MIDI input). Exit 77 (skipped) only when the scanner is not installed.
set -euo pipefail
bundle="$1"
scanner=""
for candidate in /usr/lib/ardour*/ardour-vst3-scanner /usr/lib/*/ardour*/ardour-vst3-scanner; do
  if [[ -x "$candidate" ]]; then scanner="$candidate"; break; fi
done
if [[ -z "$scanner" ]]; then
  echo "ardour-vst3-scanner not installed: skipped"
  exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
output="$(HOME="$home" XDG_STATE_HOME="$home/state" LD_LIBRARY_PATH="$(dirname "$scanner")" \
  timeout 60 "$scanner" -v -f "$bundle" 2>&1)"
echo "$output"
line="$(grep -F "<VST3Info " <<<"$output" || true)"
for want in 'uid="9F4518A0803DAD39ABDD3063C1D5C755"' 'name="Sarnet"' 'vendor="Wendmark"' 'category="Fx|Bass"' \
            'version="0.4.0"' 'n_inputs="2"' 'n_outputs="2"' 'n_aux_inputs="2"' 'n_aux_outputs="0"' \
            'n_midi_inputs="1"' 'n_midi_outputs="0"'; do
  if [[ "$line" != *"$want"* ]]; then
    echo "expected $want in: $line"
    exit 1
  fi
done
echo "scanner lists Sarnet"
