#!/usr/bin/env bash
# Checks the cross-built Windows module as a host would find it: it exports exactly the given
# symbols (by default clap_entry alone), undecorated; it imports nothing but system DLLs (the C++ runtime is linked in);
# and it carries no path of the build machine.
set -u
module=$1 source_dir=$2 binary_dir=$3 expected=${4:-clap_entry}
objdump=x86_64-w64-mingw32-objdump
fail=0
dump=$($objdump -p "$module") || { echo "objdump failed"; exit 1; }

exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t{t=0}')
if [ "$(printf '%s\n' $exports | sort | tr '\n' ' ')" != "$(printf '%s\n' $expected | sort | tr '\n' ' ')" ]; then
  echo "exports are not exactly $expected:"; printf '%s\n' "$exports"; fail=1
fi

imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/{print tolower($3)}' | sort -u)
allowed='^(kernel32|msvcrt|user32|gdi32|opengl32|dwmapi|imm32|advapi32|shell32|ole32|ucrtbase|api-ms-win-.*)\.dll$'
while read -r dll; do
  [ -z "$dll" ] && continue
  if ! printf '%s\n' "$dll" | grep -Eq "$allowed"; then echo "non-system import: $dll"; fail=1; fi
done <<< "$imports"

for p in "$source_dir" "$binary_dir" "$HOME"; do
  if grep -aq -- "$p" "$module"; then echo "the module contains the build path $p"; fail=1; fi
done
[ $fail -eq 0 ] && echo "exports: $exports; imports: $(echo $imports)"
exit $fail
