"""Acoustic conditions: gain, coloured and babble noise at a chosen SNR, synthetic reverberation."""

import subprocess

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
        if len(t) < 160:
            continue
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


def room_response(rng, rt60, drr=None):
    """Exponentially decaying noise tail after a direct path; rt60 in seconds, drr the tail's
    energy against the direct path's (more for a farther talker)."""
    n = int(rt60 * RATE)
    t = np.arange(n) / RATE
    tail = rng.standard_normal(n) * np.exp(-6.9078 * t / rt60)
    pre = int(rng.uniform(0.002, 0.01) * RATE)
    tail[:pre] = 0.0
    ir = tail * (drr if drr is not None else rng.uniform(0.3, 0.8)) / (np.sqrt(np.sum(tail ** 2)) + 1e-12)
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


def _sox(x, effects, rate_in=RATE, fmt_out=None):
    """Runs float samples through sox effects (and an optional lossy format); 16 kHz out."""
    raw = np.asarray(x, dtype="<f4").tobytes()
    inp = ["-t", "raw", "-r", str(rate_in), "-e", "float", "-b", "32", "-c", "1", "-"]
    out = ["-t", "raw", "-r", str(RATE), "-e", "float", "-b", "32", "-c", "1", "-"]
    if fmt_out is None:
        cmd = ["sox", "-V1", "-D"] + inp + out + effects
        y = subprocess.run(cmd, input=raw, capture_output=True, check=True).stdout
    else:
        # Encode to the codec at 8 kHz and decode again, as a telephone line does.
        enc = subprocess.run(["sox", "-V1", "-D"] + inp + ["-r", "8000"] + fmt_out + ["-"] + effects + ["rate", "8000"],
                             input=raw, capture_output=True, check=True).stdout
        y = subprocess.run(["sox", "-V1", "-D", "-r", "8000", "-c", "1"] + fmt_out + ["-"] + out + ["rate", str(RATE)],
                           input=enc, capture_output=True, check=True).stdout
    y = np.frombuffer(y, dtype="<f4").astype(np.float64)
    if len(y) < len(x):
        y = np.concatenate([y, np.zeros(len(x) - len(y))])
    return y[: len(x)]


# Channels that training uses, and channels that only the held-out measurement hears.
TRAIN_CHANNELS = ["band", "phone-ulaw", "phone-alaw", "eq", "clip", "agc"]
HELD_OUT_CHANNELS = ["phone-gsm", "mic", "room-freeverb"]


def channel(x, name, rng):
    """x: float samples of peak about 1. Returns the samples through the named channel."""
    x = x / (np.max(np.abs(x)) + 1e-9) * 0.5
    if name == "band":
        y = _sox(x, ["sinc", f"{rng.uniform(80, 400):.0f}-{rng.uniform(3000, 7500):.0f}"])
    elif name in ("phone-ulaw", "phone-alaw"):
        enc = ["-e", "u-law" if name == "phone-ulaw" else "a-law", "-t", "raw", "-b", "8"]
        y = _sox(x, ["sinc", f"{rng.uniform(200, 350):.0f}-{rng.uniform(3200, 3500):.0f}"], fmt_out=enc)
    elif name == "eq":
        fx = []
        for _ in range(int(rng.integers(2, 5))):
            f = np.exp(rng.uniform(np.log(150), np.log(6500)))
            fx += ["equalizer", f"{f:.0f}", f"{rng.uniform(0.5, 2.5):.2f}q", f"{rng.uniform(-12, 12):.1f}"]
        y = _sox(x, fx + ["highpass", f"{rng.uniform(40, 250):.0f}"])
    elif name == "clip":
        # A hot input stage: 1 to 10 % of the samples clipped.
        y = x / (np.quantile(np.abs(x), 1 - rng.uniform(0.01, 0.1)) + 1e-9)
        y = np.clip(y, -1, 1)
    elif name == "agc":
        attack = rng.uniform(0.005, 0.05)
        y = _sox(x, ["compand", f"{attack:.3f},{attack * 8:.3f}", "6:-70,-70,-50,-25,-20,-12,0,-6", "0", "-90",
                     "0.05"])
    elif name == "phone-gsm":
        y = _sox(x, ["sinc", "300-3400"], fmt_out=["-t", "gsm"])
    elif name == "mic":
        # A small electret capsule in a plastic case: thin bass, a presence peak, early roll-off.
        y = _sox(x, ["highpass", "-2", "220", "equalizer", "2800", "1.2q", "8", "equalizer", "900", "0.8q", "-4",
                     "lowpass", "-2", "6200"])
    elif name == "room-freeverb":
        y = _sox(x, ["reverb", f"{rng.uniform(40, 80):.0f}", "50", f"{rng.uniform(60, 100):.0f}", "100",
                     f"{rng.uniform(5, 30):.0f}"])
    else:
        raise ValueError(name)
    return y
