"""The baseline: what a naive real-time sub replacement would put out.

A causal pitch tracker (aubio's YIN, no lookahead; its "yinfast" form, which computes the
same difference function with FFTs and gives the same readings) drives an ideal sine: constant -9 dBFS
peak, phase-continuous across frequency changes, starting at phase 0 on the first confident
report after silence, with 2 ms ramps on and off. It replaces the bass below the split: the
output is the input's high band (4th-order Linkwitz-Riley high-pass) plus the sine.
"""
import aubio
import numpy as np

from bands import lr4_high

HOP = 256
WINDOW = 4096  # YIN needs two periods of the lowest note: B0 is 32 ms, 1550 samples at 48 kHz
MIN_HZ, MAX_HZ = 25.0, 250.0
TOLERANCE = 0.15  # YIN's dip threshold; aubio's confidence is 1 - the dip
SILENCE_DB = -50.0
RELEASE_HOPS = 3  # unconfident hops in a row before the sine stops (16 ms at 48 kHz)
LEVEL = 10.0 ** (-9.0 / 20.0)
RAMP_S = 0.002


def track(x, rate):
    """Per-hop frequency in Hz (0 while the sine is off), each taking effect at the end of the
    hop it was computed from: the tracker sees only the past."""
    p = aubio.pitch("yinfast", WINDOW, HOP, int(rate))
    p.set_unit("Hz")
    p.set_tolerance(TOLERANCE)
    p.set_silence(SILENCE_DB)
    hops = (len(x) + HOP - 1) // HOP
    padded = np.zeros(hops * HOP, dtype=np.float32)
    padded[: len(x)] = x
    freq = np.zeros(hops)
    playing, misses = 0.0, 0
    for k in range(hops):
        f = float(p(padded[k * HOP:(k + 1) * HOP])[0])
        confident = MIN_HZ <= f <= MAX_HZ and p.get_confidence() >= 1.0 - TOLERANCE
        if confident:
            playing, misses = f, 0
        elif playing > 0.0:
            misses += 1
            if misses >= RELEASE_HOPS:
                playing = 0.0
        freq[k] = playing
    return freq


def sine(freq_per_hop, n, rate):
    """The ideal sine for a per-hop frequency track; hop k's value holds from the end of hop k."""
    f = np.zeros(n)
    for k, hz in enumerate(freq_per_hop):
        a = (k + 1) * HOP
        if a >= n:
            break
        f[a:a + HOP] = hz
    on = f > 0.0
    idx = np.arange(n)
    # The frequency carries on through the release ramp after the tracker lets go.
    held = f[np.maximum.accumulate(np.where(on, idx, 0))]
    step = 2.0 * np.pi * held / rate
    cum = np.cumsum(step) - step  # phase before each sample's step
    starts = on & ~np.concatenate(([False], on[:-1]))
    last_start = np.maximum.accumulate(np.where(starts, idx, 0))
    phase = cum - cum[last_start]  # each run of the sine starts at phase 0
    ramp = max(int(RAMP_S * rate), 1)
    gain = np.convolve(on.astype(np.float64), np.ones(ramp) / ramp)[:n]
    return LEVEL * gain * np.sin(phase)


def render(x, rate, split_hz):
    """The baseline's output for mono input x."""
    return lr4_high(x, rate, split_hz) + sine(track(x, rate), len(x), rate)
