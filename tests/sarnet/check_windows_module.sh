#!/usr/bin/env bash
# Checks the cross-built Windows module as a host would find it: it exports exactly the given
# symbols (by default clap_entry alone), undecorated, each at an address inside the image; it
# imports nothing but system DLLs (the C++ runtime is linked in); and it carries no path of the
# build machine.
set -u
module=$1 source_dir=$2 binary_dir=$3 expected=${4:-clap_entry}
objdump=x86_64-w64-mingw32-objdump
fail=0
dump=$($objdump -p "$module") || { echo "objdump failed"; exit 1; }

exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF;next} t{t=0}')
if [ "$(printf '%s\n' $exports | sort | tr '\n' ' ')" != "$(printf '%s\n' $expected | sort | tr '\n' ' ')" ]; then
  echo "exports are not exactly $expected:"; printf '%s\n' "$exports"; fail=1
fi

# Every export must lie in one of the image's sections: an export whose definition the linker
# dropped is left pointing at the image's start or beyond its end, and a host's first call
# there crashes.
base=$(printf '%s\n' "$dump" | awk '$1=="ImageBase"{print $2}')
sections=$($objdump -h "$module" | awk '$1 ~ /^[0-9]+$/ {print $2, $3, $4}')
if [ -z "$base" ] || [ -z "$sections" ]; then
  echo "no ImageBase or sections found"; fail=1
else
  while read -r rva; do
    [ -z "$rva" ] && continue
    inside=""
    while read -r name size vma; do
      if (( 0x$rva >= 0x$vma - 0x$base && 0x$rva < 0x$vma - 0x$base + 0x$size )); then inside=$name; fi
    done <<< "$sections"
    if [ -z "$inside" ]; then echo "export at RVA 0x$rva lies in none of the module's sections"; fail=1; fi
  done < <(printf '%s\n' "$dump" | awk '/Export RVA/{print $(NF-2)}')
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
