"""The band split the scores use: 4th-order Linkwitz-Riley sections (two cascaded 2nd-order
Butterworth sections), low-pass and high-pass, and the low-pass magnitude."""
import numpy as np
from scipy.signal import butter, sosfilt


def lr4_low(x, rate, hz):
    sos = butter(2, hz, "low", fs=rate, output="sos")
    return sosfilt(sos, sosfilt(sos, x))


def lr4_high(x, rate, hz):
    sos = butter(2, hz, "high", fs=rate, output="sos")
    return sosfilt(sos, sosfilt(sos, x))


def lr4_low_gain(f, hz):
    """|H| of the low-pass at f: the square of the Butterworth magnitude."""
    return 1.0 / (1.0 + (np.asarray(f, dtype=np.float64) / hz) ** 4)
