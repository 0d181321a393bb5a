#!/usr/bin/env python3
"""How soon each note's own period shows in its attack, read without the tracker.

    python3 bench/quality/attack_periods.py CORPUS [CORPUS ...]

For every scored note (below the split) of each corpus, the audio is low-passed at 400 Hz
(4th-order Butterworth) and decimated to about 3 kHz, as the tracker's front end leaves it.
At each 5 ms step from the note's audio onset to its deadline (the onset plus the 81 ms
lookahead, or the note's end if sooner) the newest 20 ms are compared with the stretch one lag
earlier, level-balanced: 1 - r / sqrt(ex ey), where r is their product sum and ex, ey their
energies (0: the window repeats exactly). The note's period "shows" at the first step where
its own lag (best within 2 % either side) repeats within 0.25 (the reader's clarity floor,
0.75) and at least 0.1 better than half that lag (else the window holds the octave above as
well as the note). A note whose period never shows before its deadline can start on time only
on a guess; where the tracker does not guess, the unprocessed sub plays until it shows.
"""
import csv
import json
import math
import os
import sys

from scipy.signal import butter, sosfilt

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score  # noqa: E402

LOOKAHEAD_S = 0.081
COMPARE_S = 0.020
STEP_S = 0.005
ANALYSIS_HZ = 3000.0
REPEAT_AT_MOST = 0.25
BETTER_THAN_HALF_BY = 0.1
LAG_REACH = 0.02


def balanced_repeat(z, end, width, lag):
    a = z[end - width:end]
    b = z[end - width - lag:end - lag]
    ex, ey = float(a @ a), float(b @ b)
    return 1.0 if ex * ey <= 0.0 else 1.0 - float(a @ b) / math.sqrt(ex * ey)


def lags_around(period):
    return range(max(2, int(period * (1 - LAG_REACH))), int(math.ceil(period * (1 + LAG_REACH))) + 1)


def shows_at(z, fs, onset, length, period):
    """Seconds after the onset at which the note's period first shows, or None."""
    width = int(round(COMPARE_S * fs))
    own, half = lags_around(period), lags_around(period / 2)
    t = onset + STEP_S
    while t <= onset + min(LOOKAHEAD_S, length) + 1e-9:
        end = int(t * fs)
        if end - width - max(own) >= 0:
            at_own = min(balanced_repeat(z, end, width, lag) for lag in own)
            at_half = min(balanced_repeat(z, end, width, lag) for lag in half)
            if at_own <= REPEAT_AT_MOST and at_half - at_own >= BETTER_THAN_HALF_BY:
                return t - onset
        t += STEP_S
    return None


def corpus_notes(corpus):
    for clip in json.load(open(os.path.join(corpus, "manifest.json"))):
        rate, x = score.read_mono(os.path.join(corpus, clip["wav"]))
        step = max(1, int(round(rate / ANALYSIS_HZ)))
        z = sosfilt(butter(4, 400.0, fs=rate, output="sos"), x)[::step]
        fs = rate / step
        with open(os.path.join(corpus, clip["notes"])) as f:
            for n in csv.DictReader(f):
                hz = score.midi_hz(int(n["midi_note"]))
                if hz >= score.SPLIT_HZ:
                    continue
                onset = float(n["audio_onset_s"])
                length = float(n["offset_s"]) - float(n["onset_s"])
                yield clip["id"], onset, int(n["midi_note"]), shows_at(z, fs, onset, length, fs / hz)


def main():
    for corpus in sys.argv[1:]:
        notes = list(corpus_notes(corpus))
        hidden = [n for n in notes if n[3] is None]
        print(f"{corpus}: {len(hidden)} of {len(notes)} notes ({100.0 * len(hidden) / len(notes):.1f} %) "
              f"do not show their period before the deadline")
        for clip, onset, key, _ in hidden:
            print(f"  {clip:26s} {onset:8.3f} s  key {key}")


if __name__ == "__main__":
    main()
