#!/usr/bin/env bash
# Tracking quality on instruments the tracker was never tuned on: builds check corpora from
# the bass corpus's lines played through other General MIDI soundfonts from Debian's
# packages (other_font.py), then measures each like the corpus (run.sh). Reports are written
# to out/fonts/<soundfont>/report.md. Installs FluidSynth, the soundfonts and python3-mido
# (apt-get, as root or through sudo) when they are missing.
#   SARNET_CORPUS  the corpus folder (default: ../shared/bass-corpus beside the repository)
set -euo pipefail
cd "$(dirname "$0")/../.."
corpus="${SARNET_CORPUS:-../shared/bass-corpus}"
fonts=(/usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf3/MuseScore_General.sf3)
packages=(fluidsynth timgm6mb-soundfont musescore-general-soundfont-small python3-mido python3-scipy)

missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

for font in "${fonts[@]}"; do
  name=$(basename "${font%.*}")
  dir="out/fonts/$name"
  if [ ! -f "$dir/corpus/manifest.json" ]; then
    /usr/bin/python3 bench/quality/other_font.py --corpus "$corpus" --font "$font" --out "$dir/corpus"
  fi
  echo "== $name" >&2
  SARNET_CORPUS="$dir/corpus" SARNET_OUT="$dir" bash bench/quality/run.sh
done
