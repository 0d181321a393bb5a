#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need, from Debian's packages.
# Safe to run again; does nothing but apt-get, and the Dear ImGui download (scripts/fetch-imgui.sh,
# which keeps the machine's apt configuration untouched and reuses an earlier download).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake pkg-config git ca-certificates
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev libsndfile1-dev libcli11-dev
  clang libclang-rt-14-dev clang-format clang-tidy
  qtractor ardour
  python3 python3-numpy python3-matplotlib python3-aubio libaubio-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
  xvfb xauth libxtst6
  libsmf-dev python3-scipy
  fonts-roboto-unhinted libx11-dev libgl-dev libgl1-mesa-dri libglx-mesa0 dpkg-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
bash "$(dirname "$0")/fetch-imgui.sh" >/dev/null
