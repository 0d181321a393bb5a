#!/usr/bin/env bash
# Runs Debian's qtractor plug-in scanner on the built module. The scanner reads "TYPE:path"
# lines on standard input and answers one line per plug-in:
#   CLAP|name|audio ins:outs|midi ins:outs|params ins:outs|flags|path|index|unique id
# Exit 77 (skipped) only when the scanner is not installed.
set -euo pipefail
module="$1"
scanner=""
for candidate in /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan \
                 /usr/libexec/qtractor/qtractor_plugin_scan; do
  if [[ -x "$candidate" ]]; then scanner="$candidate"; break; fi
done
if [[ -z "$scanner" ]]; then
  echo "qtractor_plugin_scan not installed: skipped"
  exit 77
fi
state="$(mktemp -d)"
trap 'rm -rf "$state"' EXIT
output="$(printf 'CLAP:%s\n' "$module" | QT_QPA_PLATFORM=offscreen XDG_STATE_HOME="$state" timeout 30 "$scanner" 2>&1)"
echo "$output"
expected="CLAP|Sarnet|2:2|1:0|24:0|"
line="$(grep -F "CLAP|Sarnet|" <<<"$output" || true)"
if [[ "$line" != "$expected"* ]]; then
  echo "expected a line starting with: $expected"
  exit 1
fi
if [[ "$line" != *"|$module|0|0x"* ]]; then
  echo "expected the module path and plug-in index 0 in: $line"
  exit 1
fi
echo "scanner lists Sarnet"
