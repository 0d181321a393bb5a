#!/usr/bin/env bash
# Fetches Dear ImGui 1.90.1 as Debian ships it (the trixie source package's original tarball),
# checks its sha256 and, given a folder, unpacks it there. The tarball is kept in a download
# cache outside the repository, so a second run fetches nothing. apt-get runs with a private
# sources list, lists folder and cache: the machine's apt configuration is never changed.
#   scripts/fetch-imgui.sh              download (or reuse) the tarball, print its path
#   scripts/fetch-imgui.sh DIR          also unpack it into DIR (DIR/imgui-1.90.1)
set -euo pipefail
version="1.90.1"
debian_version="1.90.1+ds-1"
tarball="imgui_1.90.1+ds.orig.tar.xz"
sha256="ecce377df0f90b292f15dcbd83d438bddc162b2388c881132bde18c787572a1c"
cache="${SARNET_DOWNLOAD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/sarnet}"
mkdir -p "$cache"

checksum_ok() { [ -f "$1" ] && echo "$sha256  $1" | sha256sum --check --status; }

# The Debian mirror the machine already uses (deb822 or one-line sources), else the main one.
debian_mirror() {
  local uri
  uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' \
        | grep -E '/debian/?$' | head -n1 || true)
  if [ -z "$uri" ]; then
    uri=$(grep -hsE '^deb(-src)? ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
          | sed -E 's/^deb(-src)? (\[[^]]*\] )?//' | awk '{print $1}' \
          | grep -E '/debian/?$' | head -n1 || true)
  fi
  echo "${uri:-http://deb.debian.org/debian}"
}

if ! checksum_ok "$cache/$tarball"; then
  rm -f "$cache/$tarball"
  apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d" "$apt_dir/cache/archives/partial"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $(debian_mirror) trixie main" > "$apt_dir/sources.list"
  apt_options=(-q -o "Dir::Etc::SourceList=$apt_dir/sources.list"
               -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
               -o "APT::Sandbox::User=$(id -un)")
  apt-get "${apt_options[@]}" update >&2
  work=$(mktemp -d "$cache/fetch.XXXXXX")
  (cd "$work" && apt-get "${apt_options[@]}" source --download-only "imgui=$debian_version" >&2)
  if ! checksum_ok "$work/$tarball"; then
    echo "fetch-imgui: $tarball does not have the expected sha256" >&2
    rm -rf "$work"
    exit 1
  fi
  mv "$work/$tarball" "$cache/$tarball"
  rm -rf "$work"
fi

if [ $# -ge 1 ]; then
  dest="$1"
  if [ ! -f "$dest/imgui-$version/.sarnet-unpacked" ]; then
    rm -rf "$dest/imgui-$version"
    mkdir -p "$dest"
    tar -xJf "$cache/$tarball" -C "$dest"
    touch "$dest/imgui-$version/.sarnet-unpacked"
  fi
fi
echo "$cache/$tarball"
