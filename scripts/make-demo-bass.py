#!/usr/bin/env python3
"""Writes the demo bass riff: about 8 s of a synthesized bass line at 48 kHz.

A band-limited sawtooth with a lift on harmonics 3 to 8 and a brightness that fades during
each note, played as a riff between E1 and A2 with one slide (A1 up to D2), one change without
a rest (A1 down to E1, the string fretted again while it rings) and one rest.
The same arguments always give the same file, byte for byte. Beside the WAV it writes the
notes as CSV (onset_s, offset_s, midi_note, name, slides_into_next, legato_into_next) for the
plot.

usage: make-demo-bass.py OUT.wav [--channels 1|2] [--notes OUT.csv]
"""
import argparse
import csv
import wave

import numpy as np

RATE = 48000
# A bass track with mixing headroom: the new sub (-9 dBFS peak at the default Level) sits
# under this riff's upper harmonics without the sum going over full scale.
PEAK_DBFS = -12.0

# (onset s, length s, MIDI note); the slide glides from the first of its pair into the second.
RIFF = [
    (0.00, 0.45, 28),  # E1
    (0.50, 0.20, 28),
    (0.75, 0.45, 31),  # G1
    (1.25, 0.75, 33),  # A1, slides into ...
    (2.00, 0.45, 38),  # ... D2
    # rest from 2.45 to 3.00
    (3.00, 0.45, 40),  # E2
    (3.50, 0.20, 38),  # D2
    (3.75, 0.75, 33),  # A1, changes without a rest into ...
    (4.50, 0.95, 28),  # ... E1
    (5.50, 0.45, 31),  # G1
    (6.00, 0.45, 45),  # A2
    (6.50, 0.20, 31),  # G1
    (6.75, 1.00, 28),  # E1
]
SLIDE_FROM = 3  # index of the note that slides into the next one
SLIDE_SECONDS = 0.12
LEGATO_FROM = 7  # index of the note that changes into the next one with no rest and no new attack
LEAD_SECONDS = 0.2  # silence before the first note
LENGTH_SECONDS = 8.2
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def note_name(midi):
    return f"{NAMES[midi % 12]}{midi // 12 - 1}"


def hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def voice(freq, seconds, release=0.04):
    """One note with a per-sample frequency track `freq` (Hz) lasting `seconds` plus release."""
    n = len(freq)
    t = np.arange(n) / RATE
    phase = 2.0 * np.pi * np.cumsum(freq) / RATE
    out = np.zeros(n)
    top = int(8000.0 / freq.max())  # band-limited: nothing above 8 kHz
    for k in range(1, top + 1):
        lift = 1.8 if 3 <= k <= 8 else 1.0  # the growl of a bright bass above its fundamental
        fade = np.exp(-t * (0.6 + 0.25 * k))  # higher harmonics die away sooner
        out += lift * fade * np.sin(k * phase) / k
    attack = np.clip(t / 0.004, 0.0, 1.0)
    body = 0.55 + 0.45 * np.exp(-t / 0.25)
    gate = np.clip((seconds + release - t) / release, 0.0, 1.0)
    return out * attack * body * gate


def riff():
    total = np.zeros(int(LENGTH_SECONDS * RATE))
    i = 0
    while i < len(RIFF):
        onset, length, midi = RIFF[i]
        onset += LEAD_SECONDS
        if i in (SLIDE_FROM, LEGATO_FROM):
            # One continuous voice: the first note, then a glide into the next that ends on
            # its onset (or, without a glide, a step to it there), then the second note.
            onset2, length2, midi2 = RIFF[i + 1]
            onset2 += LEAD_SECONDS
            seconds = onset2 + length2 - onset
            n = int((seconds + 0.04) * RATE)
            t = onset + np.arange(n) / RATE
            glide = SLIDE_SECONDS if i == SLIDE_FROM else 1.0 / RATE
            ramp = np.clip((t - (onset2 - glide)) / glide, 0.0, 1.0)
            freq = hz(midi) * (hz(midi2) / hz(midi)) ** ramp
            i += 2
        else:
            seconds = length
            n = int((seconds + 0.04) * RATE)
            freq = np.full(n, hz(midi))
            i += 1
        start = int(round(onset * RATE))
        total[start:start + n] += voice(freq, seconds)[: len(total) - start]
    return total * (10.0 ** (PEAK_DBFS / 20.0) / np.max(np.abs(total)))


def write_wav24(path, signal, channels):
    pcm = np.clip(np.round(signal * 8388607.0), -8388608, 8388607).astype("<i4")
    frames = np.repeat(pcm, channels)
    raw = frames.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()  # little-endian, low 3 bytes
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(raw)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out", help="WAV to write (24-bit PCM)")
    ap.add_argument("--channels", type=int, choices=(1, 2), default=1)
    ap.add_argument("--notes", help="CSV of the notes (default: OUT with .notes.csv)")
    args = ap.parse_args()
    write_wav24(args.out, riff(), args.channels)
    notes_path = args.notes or args.out.rsplit(".", 1)[0] + ".notes.csv"
    with open(notes_path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["onset_s", "offset_s", "midi_note", "name", "slides_into_next", "legato_into_next"])
        for i, (onset, length, midi) in enumerate(RIFF):
            onset += LEAD_SECONDS
            out.writerow([f"{onset:.3f}", f"{onset + length:.3f}", midi, note_name(midi), int(i == SLIDE_FROM),
                          int(i == LEGATO_FROM)])


if __name__ == "__main__":
    main()
