"""Acoustic conditions: gain, coloured and babble noise at a chosen SNR, synthetic reverberation."""

import numpy as np

RATE = 16000


def coloured_noise(rng, n, colour):
    """White, pink (1/f power) or brown (1/f^2 power) noise of unit RMS."""
    white = rng.standard_normal(n)
    if colour == "white":
        out = white
    else:
        spectrum = np.fft.rfft(white)
        f = np.arange(len(spectrum), dtype=np.float64)
        f[0] = 1.0
        exponent = 0.5 if colour == "pink" else 1.0
        spectrum /= f ** exponent
        spectrum[0] = 0.0
        out = np.fft.irfft(spectrum, n)
    return out / (np.sqrt(np.mean(out ** 2)) + 1e-12)


def babble(rng, n, talkers):
    """Sum of several talkers (float arrays), looped and offset to cover n samples."""
    out = np.zeros(n)
    for t in talkers:
        t = t.astype(np.float64)
        t = t / (np.sqrt(np.mean(t ** 2)) + 1e-9)
        reps = int(np.ceil(n / len(t))) + 1
        looped = np.tile(t, reps)
        start = rng.integers(0, len(t))
        out += looped[start:start + n]
    return out / (np.sqrt(np.mean(out ** 2)) + 1e-12)


def speech_power(x):
    """Mean power over the louder half of 10 ms frames, so leading silence does not lower it."""
    n = len(x) // 160
    if n == 0:
        return float(np.mean(x ** 2)) + 1e-9
    e = (x[: n * 160].reshape(n, 160) ** 2).mean(axis=1)
    e = np.sort(e)[n // 2:]
    return float(e.mean()) + 1e-9


def add_noise(x, noise, snr_db):
    p = speech_power(x)
    return x + noise * np.sqrt(p / (10 ** (snr_db / 10)))


def room_response(rng, rt60):
    """Exponentially decaying noise tail after a direct path; rt60 in seconds."""
    n = int(rt60 * RATE)
    t = np.arange(n) / RATE
    tail = rng.standard_normal(n) * np.exp(-6.9078 * t / rt60)
    pre = int(rng.uniform(0.002, 0.01) * RATE)
    tail[:pre] = 0.0
    ir = tail * rng.uniform(0.3, 0.8) / (np.sqrt(np.sum(tail ** 2)) + 1e-12)
    ir[0] = 1.0
    return ir


def reverberate(x, ir):
    n = len(x) + len(ir) - 1
    size = 1 << (n - 1).bit_length()
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[: len(x)]
    return y * (np.sqrt(np.mean(x ** 2)) / (np.sqrt(np.mean(y ** 2)) + 1e-12))


def set_level(x, rng, lo_db=-35.0, hi_db=-6.0):
    """Scales so that the peak lands at a random level in dBFS."""
    peak = np.max(np.abs(x)) + 1e-9
    return x * (32767 * 10 ** (rng.uniform(lo_db, hi_db) / 20) / peak)


def to_int16(x):
    peak = np.max(np.abs(x))
    if peak > 32767:
        x = x * (32767 / peak)
    return np.round(x).astype(np.int16)
