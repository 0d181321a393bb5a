#!/usr/bin/env python3
"""The tracking quality floor: renders a few clips of the bass corpus and of the recorded
double bass through the built module with sarnet-render, scores them with the quality
benchmark's scorer, and fails when a clip's right-note share falls below its floor or its
onset p90 rises above its ceiling (floors.json), or when its decisions differ from the blessed
ones (golden/<clip>.txt: every scored note's onset, key, the sample where its sine starts, what
plays 10 ms into it and how many of its frames are right, then the stretches where the original
sub plays).

usage: quality_floor.py --render SARNET_RENDER --shared DIR [--bless] [--work DIR]

A change that moves decisions on purpose is blessed with --bless, which rewrites the golden
files; the reviewer reads their diff. Exit status 77 (skipped) when the clips are not there.
"""
import argparse
import difflib
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench", "quality"))
import score  # noqa: E402

SKIPPED = 77


def decisions(clip, rate, result):
    """The golden text of one clip: one line per scored note, then one per fallback stretch."""
    lines = [f"# {clip} at {rate} Hz: note <onset s> <key> <first clean sample on the key or none> "
             "<output 10 ms in> <frames right of the note's scored frames>; original <first> <last> "
             "(frame starts, samples)"]
    for o in result["onsets"]:
        start = "none" if o["start"] is None else str(o["start"])
        held = f"{o['held']} {o['played']}".strip()
        right, scored = o["frames"]
        lines.append(f"note {o['time']:.4f} {o['midi']} {start} {held} {right}/{scored}")
    lines += [f"original {a} {b}" for a, b in result["fallback"]]
    return "\n".join(lines) + "\n"


def figures(result):
    counts = result["counts"]
    total = sum(counts.values())
    right = 100.0 * counts["right"] / total if total else float("nan")
    lags = np.array(result["lags"])
    p90 = float(np.percentile(lags, 90)) if len(lags) else float("inf")
    return right, p90


def render(tool, corpus, clip, out):
    args = [tool, os.path.join(corpus, clip["wav"]), out, "--align", "--force"]
    if clip.get("kick"):
        args += ["--kick", os.path.join(corpus, clip["kick"])]
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"quality_floor.py: sarnet-render failed on {clip['id']}: {done.stderr.strip()}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--render", required=True, help="the sarnet-render program")
    ap.add_argument("--shared", required=True, help="the folder holding bass-corpus/ and real-bass/")
    ap.add_argument("--bless", action="store_true", help="rewrite the golden decision files")
    ap.add_argument("--work", help="folder for the renders (default: a temporary one)")
    args = ap.parse_args()

    with open(os.path.join(HERE, "floors.json")) as f:
        floors = json.load(f)
    work = args.work or tempfile.mkdtemp(prefix="sarnet-quality-")
    os.makedirs(work, exist_ok=True)
    failures = []
    for entry in floors["clips"]:
        corpus = os.path.join(args.shared, entry["corpus"])
        manifest_path = os.path.join(corpus, "manifest.json")
        if not os.path.isfile(manifest_path):
            print(f"quality_floor.py: no clips at {corpus}: skipped", file=sys.stderr)
            return SKIPPED
        with open(manifest_path) as f:
            clip = next(c for c in json.load(f) if c["id"] == entry["id"])
        out = os.path.join(work, clip["id"] + ".wav")
        render(args.render, corpus, clip, out)
        rate, x = score.read_mono(os.path.join(corpus, clip["wav"]))
        _, y = score.read_mono(out)
        result = score.score_clip(y, x, rate, score.read_notes(os.path.join(corpus, clip["notes"])))
        right, p90 = figures(result)
        print(f"{clip['id']}: right {right:.1f} % (floor {entry['right_min']}), onset p90 {p90:.1f} ms "
              f"(ceiling {entry['p90_max']})")
        if right < entry["right_min"]:
            failures.append(f"{clip['id']}: right {right:.1f} % is below its floor of {entry['right_min']} %")
        if p90 > entry["p90_max"]:
            failures.append(f"{clip['id']}: onset p90 {p90:.1f} ms is above its ceiling of {entry['p90_max']} ms")

        text = decisions(clip["id"], rate, result)
        golden = os.path.join(HERE, "golden", clip["id"] + ".txt")
        if args.bless:
            with open(golden, "w") as f:
                f.write(text)
            continue
        blessed = open(golden).read() if os.path.isfile(golden) else ""
        if text != blessed:
            diff = difflib.unified_diff(blessed.splitlines(), text.splitlines(), "blessed", "now", lineterm="", n=1)
            print("\n".join(list(diff)[:60]))
            failures.append(f"{clip['id']}: decisions differ from golden/{clip['id']}.txt "
                            "(bless a change made on purpose with --bless and review the diff)")
    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
