#!/usr/bin/python3
"""Recordings that verification must reject, spoken by the voice of tools/samples.

    /usr/bin/python3 tests/reference_engine/make_recordings.py [--out tests/reference_engine/recordings]

Run once by hand (needs espeak-ng and sox); the tests use the committed files and never the
synthesizer. Each file is made like tools/samples/verify.wav (same voice, level, silences and
room noise), so only the words differ: 16 kHz mono 16-bit.
"""

import argparse
import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 16000
VOICE = "en-gb-x-gbcwmd+m8"  # the demo samples' voice, held out from training
RECORDINGS = {
    "unrelated.wav": "the train to the city leaves at noon",
    "hey-commuter.wav": "hey commuter",
    "okay-computer.wav": "okay computer",
}


def speak(text, speed=165, pitch=52):
    with tempfile.TemporaryDirectory() as tmp:
        raw, out = os.path.join(tmp, "raw.wav"), os.path.join(tmp, "out.wav")
        subprocess.run(["espeak-ng", "-v", VOICE, "-s", str(speed), "-p", str(pitch), "-w", raw, text],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sox", "-V1", "-G", raw, "-c", "1", "-b", "16", out, "rate", "-v", str(RATE)], check=True)
        with wave.open(out, "rb") as w:
            x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    # The synthesizer's own silences go; the file adds its own, as the samples do.
    n = len(x) // 160
    e = 10 * np.log10((x[: n * 160].reshape(n, 160) ** 2).mean(axis=1) + 1e-3)
    on = np.nonzero(e > e.max() - 35)[0]
    return x[on[0] * 160:(on[-1] + 1) * 160]


def write(path, x):
    x = np.clip(np.round(x), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(x.tobytes())


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "recordings"))
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for seed, (name, text) in enumerate(sorted(RECORDINGS.items()), start=20):
        x = np.concatenate([np.zeros(int(0.4 * RATE)), speak(text) * 0.6, np.zeros(int(0.5 * RATE))])
        room = np.random.default_rng(seed).standard_normal(len(x)) * 3.0
        write(os.path.join(a.out, name), x + room)


if __name__ == "__main__":
    main()
