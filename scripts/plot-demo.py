#!/usr/bin/env python3
"""Draws the demo picture: the bass's own low band against the sub that replaced it.

Both files are cut at 90 Hz with a 4th-order Linkwitz-Riley low-pass (two 2nd-order
Butterworth sections), the band the plug-in replaces. Three panels: the pitch of both low
bands over the played notes, the two low bands over the whole riff, and a close look at one
note start.

usage: plot-demo.py INPUT.wav OUTPUT.wav NOTES.csv OUT.png
"""
import argparse
import csv
import warnings

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy.io import wavfile  # noqa: E402
from scipy.signal import butter, sosfilt  # noqa: E402

SPLIT_HZ = 90.0
ORIGINAL = "#8a8f98"
NEW = "#e0602b"


def read_mono(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", wavfile.WavFileWarning)  # the PEAK chunk of float WAVs
        rate, x = wavfile.read(path)
    if x.dtype.kind in "iu":
        x = x / float(np.iinfo(x.dtype).max + 1)
    x = x.astype(np.float64)
    if x.ndim == 2:
        x = x.mean(axis=1)
    return rate, x


def low_band(x, rate):
    sos = butter(2, SPLIT_HZ, "low", fs=rate, output="sos")
    return sosfilt(sos, sosfilt(sos, x))


def crossing_pitch(x, rate, floor):
    """Frequency from the spacing of upward zero crossings, where the band is present."""
    up = np.nonzero((x[:-1] < 0.0) & (x[1:] >= 0.0))[0]
    exact = up + x[up] / (x[up] - x[up + 1])  # linear interpolation between the two samples
    period = np.diff(exact) / rate
    t = exact[1:] / rate
    level = np.array([np.max(np.abs(x[a:b + 1])) for a, b in zip(up[:-1], up[1:])])
    keep = (level > floor) & (period > 1.0 / 400.0)
    return t[keep], 1.0 / period[keep]


def read_notes(path):
    with open(path) as f:
        return [
            (float(r["onset_s"]), float(r["offset_s"]), int(r["midi_note"]), r["name"], r.get("slides_into_next") == "1",
             r.get("legato_into_next") == "1")
            for r in csv.DictReader(f)
        ]


def hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("notes")
    ap.add_argument("png")
    args = ap.parse_args()

    rate, x = read_mono(args.input)
    rate_out, y = read_mono(args.output)
    if rate_out != rate:
        raise SystemExit(f"plot-demo: {args.output} runs at {rate_out} Hz, {args.input} at {rate} Hz")
    n = min(len(x), len(y))
    lo_in, lo_out = low_band(x[:n], rate), low_band(y[:n], rate)
    t = np.arange(n) / rate
    notes = read_notes(args.notes)

    fig, (ax_pitch, ax_wave, ax_zoom) = plt.subplots(3, 1, figsize=(13, 10), gridspec_kw={"height_ratios": [1.1, 1, 1]})
    fig.suptitle("Sarnet demo: the bass's own low band (grey) and the new sub (orange), both below 90 Hz", fontsize=13)

    # Pitch: the played notes as bars, and what each low band actually holds.
    for onset, offset, midi, name, slides, legato in notes:
        ax_pitch.plot([onset, offset], [hz(midi)] * 2, color="#2b6cb0", lw=6, alpha=0.35, solid_capstyle="butt")
        mark = " (slides)" if slides else (" (no rest)" if legato else "")
        ax_pitch.text(onset, hz(midi) * 1.045, name + mark, fontsize=9, color="#2b6cb0")
    floor = 0.01 * max(np.max(np.abs(lo_in)), np.max(np.abs(lo_out)), 1e-9)
    for sig, color, size, label in ((lo_out, NEW, 5, "new sub"), (lo_in, ORIGINAL, 2, "original low band")):
        tt, ff = crossing_pitch(sig, rate, floor)
        ax_pitch.plot(tt, ff, ".", ms=size, color=color, label=label)
    ax_pitch.plot([], [], color="#2b6cb0", lw=6, alpha=0.35, label="played note")
    ax_pitch.set_yscale("log")
    ticks = [hz(m) for m in (28, 31, 33, 38, 40, 45)]
    ax_pitch.set_yticks(ticks, [f"{v:.0f}" for v in ticks])
    ax_pitch.minorticks_off()
    ax_pitch.set_ylim(35, 130)
    ax_pitch.set_ylabel("frequency (Hz)")
    ax_pitch.set_title("Pitch: one period at a time, from the zero crossings", fontsize=10, loc="left")
    ax_pitch.legend(loc="upper right", fontsize=9)

    # Levels over the whole riff.
    # The original goes on top, thin, so it stays visible where both are the same.
    ax_wave.plot(t, lo_out, color=NEW, lw=0.8, label="new sub")
    ax_wave.plot(t, lo_in, color=ORIGINAL, lw=0.4, alpha=0.9, label="original low band")
    for onset, offset, *_ in notes:
        ax_wave.axvspan(onset, offset, color="#2b6cb0", alpha=0.06, lw=0)
    sub_peak = 10.0 ** (-9.0 / 20.0)
    for s in (sub_peak, -sub_peak):
        ax_wave.axhline(s, color=NEW, lw=0.8, ls="--")
    ax_wave.text(t[-1], sub_peak, " -9 dBFS", va="center", fontsize=8, color=NEW)
    ax_wave.set_ylabel("amplitude")
    ax_wave.set_title("Level: every note of the new sub at one peak (the low-pass itself dims notes near 90 Hz)",
                      fontsize=10, loc="left")
    ax_wave.legend(loc="upper right", fontsize=9)
    for ax in (ax_pitch, ax_wave):
        ax.set_xlim(0, t[-1])
        ax.set_xlabel("time (s)")

    # A close look at the change without a rest: no gate onset marks it, yet the new sine
    # begins where the new note begins.
    changes = [i for i, n in enumerate(notes) if n[5] and i + 1 < len(notes)]
    onset = notes[changes[0] + 1][0] if changes else next((o for o, *_ in notes if o > 2.9), notes[0][0])
    a, b = int((onset - 0.06) * rate), int((onset + 0.10) * rate)
    a = max(a, 0)
    ax_zoom.plot(t[a:b] * 1000.0, lo_out[a:b], color=NEW, lw=2.2, label="new sub")
    ax_zoom.plot(t[a:b] * 1000.0, lo_in[a:b], color=ORIGINAL, lw=1.0, label="original low band")
    ax_zoom.axvline(onset * 1000.0, color="#2b6cb0", lw=1, ls=":", label="note change")
    ax_zoom.set_xlabel("time (ms)")
    ax_zoom.set_ylabel("amplitude")
    ax_zoom.set_title("A change without a rest: the new sine begins where the new note begins", fontsize=10,
                      loc="left")
    ax_zoom.legend(loc="upper right", fontsize=9)

    for ax in (ax_pitch, ax_wave, ax_zoom):
        ax.grid(alpha=0.25)
    fig.tight_layout()
    fig.savefig(args.png, dpi=110)


if __name__ == "__main__":
    main()
