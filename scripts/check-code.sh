#!/usr/bin/env bash
# Checks the project's own C++ sources: formatting against .clang-format (any difference fails
# and is shown), then clang-tidy with .clang-tidy (bug-prone and performance findings are
# errors) on the sources of the build in BUILD (default build/, configured with
# CMAKE_EXPORT_COMPILE_COMMANDS). Either step is skipped, with a note, when its tool is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')

if command -v clang-format >/dev/null; then
  bad=0
  for f in "${sources[@]}"; do
    if ! clang-format --style=file "$f" | diff -u "$f" - >/tmp/sarnet-format.diff; then
      cat /tmp/sarnet-format.diff
      bad=1
    fi
  done
  if [ "$bad" -ne 0 ]; then
    echo "Formatting differs from .clang-format (run: clang-format -i <file>)" >&2
    exit 1
  fi
  echo "clang-format: ${#sources[@]} files as .clang-format has them"
else
  echo "clang-format not installed: formatting not checked"
fi

if command -v run-clang-tidy >/dev/null && [ -f "$build/compile_commands.json" ]; then
  # The translation units of the project's own code (plugins, tools, tests, benchmarks). The
  # build's GCC-only warning and link-time optimisation flags mean nothing to clang.
  run-clang-tidy -p "$build" -quiet -j 2 -extra-arg=-Wno-unknown-warning-option \
    -extra-arg=-Wno-ignored-optimization-argument \
    "$(pwd)/(plugins|tools|tests|bench)/" >"$build/clang-tidy.log" 2>&1 || {
    grep -E "error:|warning:" "$build/clang-tidy.log" | head -n 80
    echo "clang-tidy found problems (log: $build/clang-tidy.log)" >&2
    exit 1
  }
  echo "clang-tidy: no findings"
else
  echo "clang-tidy or $build/compile_commands.json missing: clang-tidy not run"
fi
