#!/usr/bin/env bash
# Checks that the Linux module and sarnet-render need no X11 or OpenGL library to load: the
# editor loads those itself when a host first asks for it, so both run on machines with no
# window system (a render server, a container).
#   check_linux_module.sh FILE...
set -u
fail=0
for file in "$@"; do
  needed=$(readelf -d "$file" | awk '/\(NEEDED\)/{gsub(/[\[\]]/, "", $NF); print $NF}') || { echo "readelf failed on $file"; exit 1; }
  [ -n "$needed" ] || { echo "$file: no NEEDED entries read"; fail=1; }
  window=$(printf '%s\n' "$needed" | grep -E '^lib(X11|X11-xcb|xcb|Xext|Xrender|GL|GLX|GLdispatch|OpenGL|EGL|GLU)[.-]' || true)
  if [ -n "$window" ]; then
    echo "$file needs window system libraries: $(echo $window)"
    fail=1
  else
    echo "$file needs: $(echo $needed)"
  fi
done
exit $fail
