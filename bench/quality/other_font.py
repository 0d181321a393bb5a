"""Builds a check corpus: the bass corpus's lines played through another General MIDI
soundfont, made the way the corpus was made, so the tracker can be measured on instruments
it was never tuned on.

Each clip's MIDI file (kick channel left out) is rendered by FluidSynth with reverb and
chorus off at the clip's rate, mixed to mono where the clip is mono and scaled to the clip's
peak. Each note is then rendered alone with the same gain: its audible start is the first
sample reaching 1 % (-40 dB) of that note's own peak, as in the corpus, and its peaks (whole
and below the split) are measured on that render. The kick files are the corpus's own.

    other_font.py --corpus ../shared/bass-corpus --font /usr/share/sounds/sf2/TimGM6mb.sf2 --out out/fonts/timgm6mb
"""
import argparse
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

import mido
import numpy as np
from scipy.io import wavfile

import score

KICK_CHANNEL = 9


def absolute(track):
    t = 0
    for msg in track:
        t += msg.time
        yield t, msg


def bass_events(mid):
    """Every message off the kick channel, with its absolute tick, in time order."""
    events = []
    for track in mid.tracks:
        for t, msg in absolute(track):
            if msg.is_meta and msg.type == "end_of_track":
                continue
            if not msg.is_meta and getattr(msg, "channel", None) == KICK_CHANNEL:
                continue
            events.append((t, msg))
    events.sort(key=lambda e: e[0])
    return events


def is_on(msg):
    return msg.type == "note_on" and msg.velocity > 0


def is_off(msg):
    return msg.type == "note_off" or (msg.type == "note_on" and msg.velocity == 0)


def write_midi(events, ticks_per_beat, path, end_tick=None):
    mid = mido.MidiFile(type=0, ticks_per_beat=ticks_per_beat)
    track = mido.MidiTrack()
    last = 0
    for t, msg in events:
        if end_tick is not None and t > end_tick:
            break
        track.append(msg.copy(time=t - last))
        last = t
    track.append(mido.MetaMessage("end_of_track", time=max(0, (end_tick or last) - last)))
    mid.tracks.append(track)
    mid.save(path)


def one_note(events, k):
    """The events with only the k-th note (by note-on order) left, and the tick its note ends."""
    ons = [i for i, (_, m) in enumerate(events) if is_on(m)]
    on = ons[k]
    key = events[on][1].note
    off = next(i for i in range(on + 1, len(events)) if is_off(events[i][1]) and events[i][1].note == key)
    kept = [e for i, e in enumerate(events) if i in (on, off) or not (is_on(e[1]) or is_off(e[1]))]
    return kept, events[off][0]


def render(font, midi_path, rate, gain):
    with tempfile.NamedTemporaryFile(suffix=".wav") as out:
        # Dynamic sample loading: only the presets played are loaded (and, for .sf3, decoded).
        subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-o", "synth.dynamic-sample-loading=1",
                        "-g", str(gain), "-r", str(rate), "-O", "float", "-T", "wav", "-F", out.name, font, midi_path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with warnings.catch_warnings():  # FluidSynth writes a chunk scipy does not read
            warnings.simplefilter("ignore", wavfile.WavFileWarning)
            _, x = wavfile.read(out.name)
    return np.asarray(x, dtype=np.float64).reshape(len(x), -1)


def fit(x, frames, channels):
    if channels == 1:
        x = x.mean(axis=1, keepdims=True)
    out = np.zeros((frames, channels))
    n = min(frames, len(x))
    out[:n] = x[:n, :channels]
    return out


def write_wav(path, rate, x, bits):
    scale = float(2 ** (bits - 1) - 1)
    pcm = np.clip(np.round(x * scale), -scale, scale)
    data = pcm.astype(np.int16 if bits == 16 else np.int32)
    if bits == 24:
        data = data << 8  # 32-bit container, 24 significant bits
    wavfile.write(path, rate, data if data.shape[1] > 1 else data[:, 0])


def build_clip(clip, corpus, font, out, gain):
    mid = mido.MidiFile(os.path.join(corpus, clip["midi"]))
    events = bass_events(mid)
    rate, channels, frames = clip["sample_rate"], clip["channels"], int(round(clip["seconds"] * clip["sample_rate"]))
    with tempfile.TemporaryDirectory() as tmp:
        whole = os.path.join(tmp, "whole.mid")
        write_midi(events, mid.ticks_per_beat, whole)
        x = fit(render(font, whole, rate, gain), frames, channels)
        peak = np.max(np.abs(x))
        if not peak > 0.0:
            raise SystemExit(f"other_font.py: {clip['id']} rendered silent with {font}")
        scale = 10.0 ** (clip["peak_dbfs"] / 20.0) / peak

        with open(os.path.join(corpus, clip["notes"])) as f:
            rows = list(csv.DictReader(f))
        count = sum(1 for _, m in events if is_on(m))
        if count != len(rows):
            raise SystemExit(f"other_font.py: {clip['id']}: {count} notes in the MIDI file, {len(rows)} in the CSV")
        for k, row in enumerate(rows):
            kept, end = one_note(events, k)
            path = os.path.join(tmp, f"note{k}.mid")
            write_midi(kept, mid.ticks_per_beat, path, end + 2 * mid.ticks_per_beat)
            alone = fit(render(font, path, rate, gain), frames, channels) * scale
            level = np.max(np.abs(alone), axis=1)
            first = int(np.argmax(level >= 0.01 * np.max(level)))
            row["audio_onset_s"] = f"{first / rate:.6f}"
            row["peak_dbfs"] = f"{20 * np.log10(np.max(level) + 1e-12):.2f}"
            sub = score.lr4_low(alone.mean(axis=1), rate, score.SPLIT_HZ)
            row["sub_peak_dbfs"] = f"{20 * np.log10(np.max(np.abs(sub)) + 1e-12):.2f}"

    write_wav(os.path.join(out, clip["wav"]), rate, x * scale, clip["bits"])
    with open(os.path.join(out, clip["notes"]), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=list(rows[0].keys()))
        w.writeheader()
        w.writerows(rows)
    for key in ("kick", "kick_csv"):
        if clip.get(key):
            shutil.copyfile(os.path.join(corpus, clip[key]), os.path.join(out, clip[key]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--font", required=True, help="a General MIDI soundfont (.sf2 or .sf3)")
    ap.add_argument("--out", required=True, help="folder for the check corpus")
    ap.add_argument("--gain", type=float, default=0.2, help="FluidSynth's master gain")
    ap.add_argument("--clips", nargs="*", help="only these clip ids")
    args = ap.parse_args()
    with open(os.path.join(args.corpus, "manifest.json")) as f:
        manifest = json.load(f)
    if args.clips:
        manifest = [c for c in manifest if c["id"] in args.clips]
    os.makedirs(args.out, exist_ok=True)
    name = os.path.splitext(os.path.basename(args.font))[0]
    for clip in manifest:
        build_clip(clip, args.corpus, args.font, args.out, args.gain)
        clip["soundfont"] = name
        print(f"built {clip['id']}", file=sys.stderr)
    with open(os.path.join(args.out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    main()
