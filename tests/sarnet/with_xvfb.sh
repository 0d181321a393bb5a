#!/usr/bin/env bash
# Runs a command on a private Xvfb display (24-bit, Mesa's software OpenGL), started on a free
# display number the server picks itself, and stops the server afterwards. Used by the editor
# tests, which need an X server; CI machines have no display.
#   with_xvfb.sh [--timeout SECONDS] command args...
set -euo pipefail
limit=120
if [ "${1:-}" = "--timeout" ]; then limit="$2"; shift 2; fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }
fifo_dir="$(mktemp -d)"
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 2400x1800x24 -nolisten tcp -noreset +extension GLX \
  3>"$fifo_dir/display" >"$fifo_dir/xvfb.log" 2>&1 &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$fifo_dir"; }
trap cleanup EXIT
number=""
read -r -t 20 number <"$fifo_dir/display" || true
if [ -z "$number" ]; then
  echo "Xvfb did not start:"; cat "$fifo_dir/xvfb.log"; exit 1
fi
export DISPLAY=":$number"
# Mesa's software renderer: the same pixels on every machine.
export LIBGL_ALWAYS_SOFTWARE=1
export SARNET_TEST_HOOKS=1
timeout --kill-after=10 "$limit" "$@"
