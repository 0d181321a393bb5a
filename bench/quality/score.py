#!/usr/bin/env python3
"""Scores the plug-in's renders of the bass corpus against the clips' notes, beside a naive
baseline (aubio's YIN driving an ideal sine), and prints one table per instrument group.

usage: score.py --corpus DIR --renders DIR [--report FILE] [--label TEXT]

Every measurement looks at the output's band below the split: a 4th-order Linkwitz-Riley
low-pass at 90 Hz of the aligned output, channels averaged. bench/quality/README.md defines
each column.
"""
import argparse
import csv
import json
import os
import sys
import warnings

import numpy as np
from scipy.io import wavfile
from scipy.signal import hilbert

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import aubio_baseline  # noqa: E402
from bands import lr4_high, lr4_low, lr4_low_gain  # noqa: E402

SPLIT_HZ = 90.0
HOP_S = 0.0025  # frame step
WINDOW_S = 0.020  # frame length
PRESENT_DBFS = -45.0  # RMS in the low band below which a frame holds no sub
CLEAN_DB = -12.0  # residual of the best-fitting sine, relative to the frame, for a "clean sine"
MATCH_DB = -10.0  # residual against a reference signal for "this is that signal"
RIGHT_CENTS = 50.0
ONSET_SEARCH_S = 0.005  # a note's sine is looked for from this long before its audio onset
REFINE_STEPS = 2  # steps from the instantaneous frequency to the best-fitting one
LEVEL_MIN_FRAMES = 4  # right frames a note needs for a level reading (10 ms of clean sine)

CATEGORIES = ("right", "wrong", "original", "unclean", "none")


def read_mono(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", wavfile.WavFileWarning)  # the PEAK chunk of float WAVs
        rate, x = wavfile.read(path)
    if x.dtype.kind in "iu":
        x = x / float(np.iinfo(x.dtype).max + 1)
    x = x.astype(np.float64)
    return rate, (x.mean(axis=1) if x.ndim == 2 else x)


def midi_hz(m):
    return 440.0 * 2.0 ** ((np.asarray(m, dtype=np.float64) - 69.0) / 12.0)


def read_notes(path):
    with open(path) as f:
        rows = list(csv.DictReader(f))
    return [
        {"start": float(r["audio_onset_s"]), "end": float(r["offset_s"]), "midi": int(r["midi_note"])}
        for r in rows
    ]


def references(x, rate):
    """What the output's low band holds when no sub of the plug-in's own plays: the input's low
    band, as it is and after a Linkwitz-Riley split and sum (an all-pass), which is how the
    unprocessed sub comes back; and the leak, what the measuring low-pass lets through of the
    input's high band (-12 dB at the split)."""
    original = [lr4_low(x, rate, SPLIT_HZ), lr4_low(lr4_low(x, rate, SPLIT_HZ) + lr4_high(x, rate, SPLIT_HZ), rate, SPLIT_HZ)]
    leak = [lr4_low(lr4_high(x, rate, SPLIT_HZ), rate, SPLIT_HZ)]
    return original, leak


class Frames:
    """The low band cut into overlapping frames, each fitted with one sine and compared with
    the reference signals."""

    def __init__(self, low, rate, original, leak):
        self.rate = rate
        win = int(round(WINDOW_S * rate))
        hop = int(round(HOP_S * rate))
        count = max((len(low) - win) // hop + 1, 0)
        self.start = np.arange(count) * hop  # first sample of each frame
        self.length = win
        self.center_s = (self.start + win / 2.0) / rate
        # The measuring low-pass also lets through part of the input's high band, which the
        # plug-in passes untouched: the leak. Pitch and cleanness are read from the band with
        # it taken out, i.e. from what the plug-in itself put below the split; the classes
        # "none" and "original" compare the band as it is.
        bare_band = low - leak[0]
        analytic = hilbert(bare_band)
        # Instantaneous frequency weighted by the instantaneous power, averaged over the frame:
        # exact for a steady sine, and where a sine starts or stops inside the frame the
        # near-silent samples, whose phase means nothing, hardly count.
        inst_hz = np.diff(np.unwrap(np.angle(analytic))) * rate / (2.0 * np.pi)
        power = np.abs(analytic[:-1] * analytic[1:])
        weighted = np.concatenate(([0.0], np.cumsum(power * inst_hz)))
        total = np.concatenate(([0.0], np.cumsum(power)))
        ends = self.start + win - 1
        self.hz = (weighted[ends] - weighted[self.start]) / np.maximum(total[ends] - total[self.start], 1e-30)
        self.rms_db = np.full(count, -200.0)
        self.residual_db = np.zeros(count)
        self.amplitude = np.zeros(count)  # of the sine fitted to the band without the leak
        self.original_db = np.full(count, np.inf)  # residual against the closest original
        self.leak_db = np.full(count, np.inf)
        t = (np.arange(win) - (win - 1) / 2.0) / rate
        for a in range(0, count, 512):
            b = min(a + 512, count)
            seg = np.stack([low[s:s + win] for s in self.start[a:b]])
            bare = np.stack([bare_band[s:s + win] for s in self.start[a:b]])
            hz = np.abs(self.hz[a:b])
            for step_index in range(REFINE_STEPS + 1):
                w = 2.0 * np.pi * hz[:, None] * t[None, :]
                # A sine whose amplitude may drift linearly across the frame (attack and release).
                basis = np.stack([np.cos(w), np.sin(w), t * np.cos(w), t * np.sin(w)], axis=2)
                gram = np.einsum("fti,ftj->fij", basis, basis) + 1e-12 * np.eye(4)
                coef = np.linalg.solve(gram, np.einsum("fti,ft->fi", basis, bare)[..., None])[..., 0]
                # The fit reads as (C + D t) e^(iwt) with C = c0 - i c1 and D = c2 - i c3; for a
                # sine off by dw, D / C = (amplitude slope) + i dw. A few such steps turn the
                # instantaneous estimate into the frequency that fits the frame best.
                if step_index == REFINE_STEPS:
                    break
                step = np.imag((coef[:, 2] - 1j * coef[:, 3]) / (coef[:, 0] - 1j * coef[:, 1] + 1e-30)) / (2.0 * np.pi)
                hz = np.clip(hz + np.clip(step, -0.2 * hz, 0.2 * hz), 1.0, None)
            self.hz[a:b] = hz
            fit = np.einsum("fti,fi->ft", basis, coef)
            energy = np.sum(seg**2, axis=1)
            bare_energy = np.sum(bare**2, axis=1)
            self.rms_db[a:b] = 10.0 * np.log10(np.maximum(energy / win, 1e-20))
            self.residual_db[a:b] = 10.0 * np.log10(np.maximum(np.sum((bare - fit) ** 2, axis=1), 1e-20) / np.maximum(bare_energy, 1e-20))
            self.amplitude[a:b] = np.hypot(coef[:, 0], coef[:, 1])
            for refs, out in ((original, self.original_db), (leak, self.leak_db)):
                for ref in refs:
                    r = np.stack([ref[s:s + win] for s in self.start[a:b]])
                    err = 10.0 * np.log10(np.maximum(np.sum((seg - r) ** 2, axis=1), 1e-20) / np.maximum(energy, 1e-20))
                    out[a:b] = np.minimum(out[a:b], err)

    def categories(self):
        """Masks, each frame in exactly one: none (silent, or only the leak), original (the
        input's own low band), sine (a clean sine of any pitch), unclean (the rest)."""
        none = (self.rms_db < PRESENT_DBFS) | (self.leak_db <= MATCH_DB)
        original = ~none & (self.original_db <= MATCH_DB)
        sine = ~none & ~original & (self.residual_db <= CLEAN_DB)
        return none, original, sine, ~(none | original | sine)

    def cents_from(self, midi):
        return 1200.0 * np.log2(np.maximum(np.abs(self.hz), 1e-6) / midi_hz(midi))


def heard_notes(notes, times):
    """Index of the note heard at each time (the most recent one still held), or -1."""
    heard = np.full(len(times), -1)
    latest = np.full(len(times), -np.inf)
    for i, n in enumerate(notes):
        inside = (times >= n["start"]) & (times < n["end"]) & (n["start"] >= latest)
        heard[inside] = i
        latest[inside] = n["start"]
    return heard


def score_clip(output, source, rate, notes):
    """Frame counts per category, onset lags (ms), per-note sub levels (dBFS) and the counts
    of scored notes, notes without a sine and frames above the split, for the mono `output`
    rendered from the mono `source`."""
    fr = Frames(lr4_low(output, rate, SPLIT_HZ), rate, *references(source, rate))
    heard = heard_notes(notes, fr.center_s)
    target = np.array([n["midi"] for n in notes])
    below = np.array([midi_hz(n["midi"]) < SPLIT_HZ for n in notes], dtype=bool)
    # A frame that spans a change of the heard note holds two notes (or a note and a rest) by
    # construction and says nothing about which one the plug-in played; only frames inside
    # one note count toward the shares. Onsets are measured on their own below.
    first = heard_notes(notes, fr.start / rate)
    last = heard_notes(notes, (fr.start + fr.length - 1) / rate)
    scored = (heard >= 0) & (first == heard) & (last == heard)
    scored[scored] = below[heard[scored]]
    none, original, sine, unclean = fr.categories()
    cents = np.where(scored, fr.cents_from(target[np.maximum(heard, 0)]), np.inf)
    right = scored & sine & (np.abs(cents) <= RIGHT_CENTS)
    counts = {
        "right": int(np.sum(right)),
        "wrong": int(np.sum(scored & sine & ~right)),
        "original": int(np.sum(scored & original)),
        "unclean": int(np.sum(scored & unclean)),
        "none": int(np.sum(scored & none)),
    }
    lags, levels, missed, onsets = [], [], 0, []
    for i, n in enumerate(notes):
        if not below[i]:
            continue
        mine = (fr.start / rate >= n["start"] - ONSET_SEARCH_S) & ((heard == i) | (fr.center_s < n["start"]))
        on_note = mine & sine & (np.abs(fr.cents_from(n["midi"])) <= RIGHT_CENTS)
        hits = np.flatnonzero(on_note)
        onsets.append(onset_entry(fr, n, i, notes, hits, (none, original, sine, unclean), rate))
        onsets[-1]["frames"] = (int(np.sum(right & (heard == i))), int(np.sum(scored & (heard == i))))
        if len(hits) == 0:
            missed += 1
            continue
        lags.append((fr.start[hits[0]] / rate - n["start"]) * 1000.0)
        if len(hits) < LEVEL_MIN_FRAMES:
            continue
        # The fitted amplitude is the sine's peak; corrected for the low-pass the measurement
        # put in front of it. The median over the note keeps attack and release frames out.
        peak = np.median(fr.amplitude[hits] / lr4_low_gain(np.abs(fr.hz[hits]), SPLIT_HZ))
        levels.append(20.0 * np.log10(max(peak, 1e-9)))
    above = int(np.sum((heard >= 0) & ~below[np.maximum(heard, 0)]))
    return {"counts": counts, "lags": lags, "levels": levels, "missed": missed, "notes": int(np.sum(below)), "above": above,
            "onsets": onsets, "fallback": runs(fr.start, original)}


def runs(starts, mask):
    """The stretches where `mask` holds, as (first frame's start sample, last frame's start
    sample) pairs."""
    edges = np.flatnonzero(np.diff(np.concatenate(([0], mask.astype(np.int8), [0]))))
    return [(int(starts[a]), int(starts[b - 1])) for a, b in zip(edges[::2], edges[1::2])]


def onset_entry(fr, note, index, notes, hits, classes, rate):
    """One scored note's start: its lag (None when it never got a sine), how it follows the
    note before it, and what the output held 10 ms into it (class, and note for a sine)."""
    previous = notes[index - 1] if index > 0 else None
    if previous is None or note["start"] - previous["end"] > 0.1:
        follows = "after a rest"
    elif note["start"] < previous["end"]:
        follows = "legato"
    else:
        follows = f"gap {1000.0 * (note['start'] - previous['end']):.0f} ms"
    if previous is not None and previous["midi"] == note["midi"] and follows != "after a rest":
        follows += ", same key"
    probe = np.searchsorted(fr.start / rate, note["start"] + 0.010)
    probe = min(probe, len(fr.start) - 1)
    names = ("none", "original", "sine", "unclean")
    held = next(name for name, mask in zip(names, classes) if mask[probe])
    played = ""
    if held == "sine":
        played = f"{69.0 + 12.0 * np.log2(max(abs(fr.hz[probe]), 1e-6) / 440.0):.1f}"
    lag = (fr.start[hits[0]] / rate - note["start"]) * 1000.0 if len(hits) else None
    start = int(fr.start[hits[0]]) if len(hits) else None
    return {"time": note["start"], "midi": note["midi"], "lag": lag, "start": start, "follows": follows, "held": held,
            "played": played}


LATE_MS = 10.0  # onsets later than this are listed one by one


def is_late(o, ideal):
    """Later than the ideal sine on the same note by more than LATE_MS, or never."""
    if o["lag"] is None:
        return True
    floor = ideal["lag"] if ideal["lag"] is not None else 0.0
    return o["lag"] - floor > LATE_MS


def onset_lines(clip, r, ideal):
    """Markdown table rows of the clip's late or missed onsets."""
    rows = []
    for o, i in zip(r["onsets"], ideal["onsets"]):
        if not is_late(o, i):
            continue
        lag = "missed" if o["lag"] is None else f"{o['lag']:.1f}"
        floor = "-" if i["lag"] is None else f"{i['lag']:.1f}"
        rows.append(f"| {clip} | {o['time']:.3f} | {o['midi']} | {lag} | {floor} | {o['follows']} | {o['held']} {o['played']} |")
    return rows


def ideal_render(x, rate, notes):
    """What a perfect tracker would give: the input's Linkwitz-Riley high band plus a sine on
    each note's key from its audio onset (2 ms attack, phase 0, -9 dBFS peak) until the next
    note starts or it ends. Its figures are the measurement's own floor: the first frames of
    a note hold the attack's leak and read as not clean even with a sine exactly in time."""
    y = lr4_high(x, rate, SPLIT_HZ)
    starts = sorted(notes, key=lambda n: n["start"])
    for i, n in enumerate(starts):
        end = n["end"] if i + 1 == len(starts) else min(n["end"], starts[i + 1]["start"])
        a, b = int(n["start"] * rate), min(int(end * rate), len(y))
        if b <= a:
            continue
        t = np.arange(b - a) / rate
        y[a:b] += 10.0 ** (-9.0 / 20.0) * np.minimum(t / 0.002, 1.0) * np.sin(2.0 * np.pi * midi_hz(n["midi"]) * t)
    return y


def merge(results):
    out = {"counts": dict.fromkeys(CATEGORIES, 0), "lags": [], "levels": [], "missed": 0, "notes": 0, "above": 0}
    for r in results:
        for k in CATEGORIES:
            out["counts"][k] += r["counts"][k]
        for k in ("lags", "levels"):
            out[k] += r[k]
        for k in ("missed", "notes", "above"):
            out[k] += r[k]
    return out


def row(name, r):
    total = sum(r["counts"].values())
    share = {k: (100.0 * v / total if total else float("nan")) for k, v in r["counts"].items()}
    lags = np.array(r["lags"])
    levels = np.array(r["levels"])
    return [
        name,
        f"{total * HOP_S:.1f}",
        *(f"{share[k]:.1f}" for k in CATEGORIES),
        f"{np.median(lags):.1f}" if len(lags) else "-",
        f"{np.percentile(lags, 90):.1f}" if len(lags) else "-",
        f"{r['missed']}/{r['notes']}",
        f"{levels.max() - levels.min():.1f}" if len(levels) else "-",
        f"{levels.std():.1f}" if len(levels) else "-",
    ]


HEADER = ["system", "note s", "right %", "wrong %", "original %", "unclean %", "none %", "onset med ms", "onset p90 ms",
          "no sine", "level max-min dB", "level std dB"]


def text_table(rows):
    widths = [max(len(str(c)) for c in col) for col in zip(HEADER, *rows)]
    line = lambda cells: "  ".join(str(c).rjust(w) if i else str(c).ljust(w) for i, (c, w) in enumerate(zip(cells, widths)))  # noqa: E731
    return "\n".join([line(HEADER), line(["-" * w for w in widths])] + [line(r) for r in rows])


def md_table(rows):
    out = ["| " + " | ".join(HEADER) + " |", "|" + "---|" * len(HEADER)]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--renders", required=True, help="folder with <clip>.wav rendered with --align")
    ap.add_argument("--report", help="markdown report to write")
    ap.add_argument("--label", default="Sarnet", help="name of the rendered system in the tables")
    args = ap.parse_args()

    with open(os.path.join(args.corpus, "manifest.json")) as f:
        manifest = json.load(f)
    by_group = {}
    for clip in manifest:
        rate, x = read_mono(os.path.join(args.corpus, clip["wav"]))
        rendered = os.path.join(args.renders, clip["id"] + ".wav")
        rate_out, y = read_mono(rendered)
        if rate_out != rate or len(y) != len(x):
            raise SystemExit(f"score.py: {rendered} does not match {clip['wav']} (rate or length)")
        notes = read_notes(os.path.join(args.corpus, clip["notes"]))
        ours = score_clip(y, x, rate, notes)
        base = score_clip(aubio_baseline.render(x, rate, SPLIT_HZ), x, rate, notes)
        ideal = score_clip(ideal_render(x, rate, notes), x, rate, notes)
        by_group.setdefault(clip["group"], []).append((clip["id"], ours, base, ideal))
        print(f"scored {clip['id']}", file=sys.stderr)

    sections = [(g, items) for g, items in sorted(by_group.items())]
    sections.append(("overall", [it for _, items in sections for it in items]))
    text, md = [], []
    for group, items in sections:
        ours = merge(r for _, r, _, _ in items)
        base = merge(b for _, _, b, _ in items)
        ideal = merge(i for _, _, _, i in items)
        rows = [row(args.label, ours), row("aubio YIN baseline", base), row("ideal sine on the notes", ideal)]
        clips = ", ".join(item[0] for item in items) if group != "overall" else f"{len(items)} clips"
        title = f"{group} ({clips}); {ours['above'] * HOP_S:.1f} s of notes above the split not scored"
        text += [title, text_table(rows), ""]
        md += [f"### {title}", "", md_table(rows), ""]
    clips = [item for _, items in sections[:-1] for item in items]
    md += ["### Each clip", "", f"{args.label} against the ideal sine on the notes, clip by clip.", "",
           "| clip | note s | right % | ideal right % | wrong % | onset med ms | onset p90 ms | no sine |",
           "|---|---|---|---|---|---|---|---|"]
    for cid, r, _, i in clips:
        ours, ideal = row(args.label, r), row("ideal", i)
        md.append(f"| {cid} | {ours[1]} | {ours[2]} | {ideal[2]} | {ours[3]} | {ours[7]} | {ours[8]} | {ours[9]} |")
    md.append("")
    late = [line for cid, r, _, i in clips for line in onset_lines(cid, r, i)]
    pairs = [(o, io) for _, r, _, i in clips for o, io in zip(r["onsets"], i["onsets"])]
    kinds = {}
    for o, io in pairs:
        k = o["follows"].split(",")[0] if not o["follows"].startswith("gap") else "short gap"
        entry = kinds.setdefault(k, [0, 0])
        entry[0] += 1
        entry[1] += is_late(o, io)
    all_onsets = pairs
    beyond = np.array([o["lag"] - io["lag"] for o, io in pairs if o["lag"] is not None and io["lag"] is not None])
    summary = "; ".join(f"{k}: {late_n} of {n} late or missed" for k, (n, late_n) in sorted(kinds.items()))
    text += [f"onsets more than {LATE_MS:.0f} ms later than the ideal sine's, or missed: {len(late)} of {len(all_onsets)} "
             f"({summary}); listed in the report",
             f"onset lag beyond the ideal sine's on the same note: median {np.median(beyond):.1f} ms, "
             f"p90 {np.percentile(beyond, 90):.1f} ms"]
    md += [f"### Onsets more than {LATE_MS:.0f} ms later than the ideal sine's, or missed", "",
           f"{len(late)} of {len(all_onsets)} scored notes ({summary}). Time and expected note are the clip's; "
           "\"ideal\" is the lag the ideal sine on the notes reads for the same note (the measurement's floor); "
           "\"output at +10 ms\" is the class of the frame starting 10 ms into the note, with the played note for a sine.",
           f"Onset lag beyond the ideal sine's on the same note, over the notes both started: median "
           f"{np.median(beyond):.1f} ms, p90 {np.percentile(beyond, 90):.1f} ms.",
           "", "| clip | onset s | expected | lag ms | ideal ms | follows | output at +10 ms |", "|---|---|---|---|---|---|---|",
           *late, ""]
    print("\n".join(text))
    if args.report:
        with open(args.report, "w") as f:
            f.write("# Tracking quality on the bass corpus\n\n")
            f.write("Rendered with `sarnet-render --align` at default settings (kick in the sidechain where the clip "
                    "has one, Kick lock off); scored by `bench/quality/score.py` (definitions in "
                    "`bench/quality/README.md`).\n\n")
            f.write("\n".join(md))


if __name__ == "__main__":
    main()
