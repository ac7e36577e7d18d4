#!/usr/bin/python3
"""The six kinds of audio scripts/bench-peers.sh times every detector on, 16 kHz mono 16-bit:

    recorded.wav        32 min of recorded speech (Debian's asterisk prompts), no phrase
    synthetic.wav       610 s of espeak-ng sentences holding the phrase 40 times, in room noise
    demo.wav            the demo stream (tools/samples/en-US/stream.wav) 32 times over
    silence.wav         610 s of digital silence
    short-speech/*.wav  300 files of 2 s recorded speech each
    short-takes/*.wav   300 files of 2.5 s each, one spoken phrase in room noise

    /usr/bin/python3 scripts/bench_peers_audio.py OUT_DIR

The same inputs every run (fixed seeds, sorted sources); each kind's seconds in OUT_DIR/seconds.
"""

import glob
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tools", "pack-generator"))
from wavio import read, write  # noqa: E402

RATE = 16000

PHRASE = "hey computer"
RECORDED = ["/usr/share/asterisk/sounds/en_US_f_Allison/**/*.wav", "/usr/share/asterisk/sounds/es_MX_f_Allison/**/*.wav"]
SENTENCES = [
    "good morning, the meeting starts at nine",
    "please close the kitchen window before you leave",
    "what is the weather like today",
    "my sister painted the blue door last week",
    "the train to the city leaves from platform four",
    "can you bring some bread and milk on your way home",
    "we watched a long film about the ocean last night",
    "the children played in the garden until it got dark",
]
VOICES = ["en-us", "en-gb", "en-us+f2", "en-us+m3", "en-gb-x-rp"]


def espeak(text, voice, speed, pitch):
    with tempfile.TemporaryDirectory() as tmp:
        raw, out = os.path.join(tmp, "raw.wav"), os.path.join(tmp, "out.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", raw, text],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sox", "-V1", "-G", raw, "-c", "1", "-b", "16", out, "rate", "-v", str(RATE)], check=True)
        return read(out).astype(np.float64) * 0.6


def recorded_speech(seconds):
    """Recordings resampled to 16 kHz, in a fixed order, until `seconds` are gathered."""
    pieces, total = [], 0
    for pattern in RECORDED:
        for path in sorted(glob.glob(pattern, recursive=True)):
            with tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, "out.wav")
                subprocess.run(["sox", "-V1", "-G", path, "-c", "1", "-b", "16", out, "rate", "-v", str(RATE)],
                               check=True)
                x = read(out).astype(np.float64)
            pieces.append(x)
            total += len(x)
            if total >= seconds * RATE:
                return np.concatenate(pieces)[: int(seconds * RATE)]
    raise SystemExit(f"only {total / RATE:.0f} s of recorded speech under {RECORDED}")


def noisy(x, seed):
    return x + np.random.default_rng(seed).standard_normal(len(x)) * 3.0


def fitted(x, n):
    return np.concatenate([x, np.zeros(n - len(x))]) if len(x) < n else x[:n]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    seconds = {}

    speech = recorded_speech(32 * 60 + 2 * 300)
    write(os.path.join(out, "recorded.wav"), speech[: 32 * 60 * RATE])
    seconds["recorded"] = 32 * 60
    os.makedirs(os.path.join(out, "short-speech"), exist_ok=True)
    rest = speech[32 * 60 * RATE:]
    for i in range(300):
        write(os.path.join(out, "short-speech", f"{i:03d}.wav"), rest[i * 2 * RATE:(i + 1) * 2 * RATE])
    seconds["short-speech"] = 300 * 2

    # 40 rounds of four sentences and the phrase, padded to 610 s.
    pieces = []
    for i in range(40):
        voice, speed, pitch = VOICES[i % len(VOICES)], 150 + (i * 7) % 40, 40 + (i * 11) % 25
        for k in range(4):
            pieces += [espeak(SENTENCES[(4 * i + k) % len(SENTENCES)], voice, speed, pitch), np.zeros(RATE // 2)]
        pieces += [espeak(PHRASE, voice, speed, pitch), np.zeros(int(RATE * 1.2))]
    stream = np.concatenate(pieces)
    total = 610 * RATE
    if len(stream) > total:
        raise SystemExit(f"the synthetic stream is {len(stream) / RATE:.0f} s, longer than 610 s")
    write(os.path.join(out, "synthetic.wav"), noisy(fitted(stream, total), 1))
    seconds["synthetic"] = 610

    demo = read(os.path.join(ROOT, "tools", "samples", "en-US", "stream.wav"))
    write(os.path.join(out, "demo.wav"), np.tile(demo, 32))
    seconds["demo"] = 32 * len(demo) / RATE

    write(os.path.join(out, "silence.wav"), np.zeros(610 * RATE))
    seconds["silence"] = 610

    os.makedirs(os.path.join(out, "short-takes"), exist_ok=True)
    for i in range(300):
        voice, speed, pitch = VOICES[i % len(VOICES)], 140 + (i * 3) % 60, 35 + (i * 7) % 35
        take = np.concatenate([np.zeros(int(0.5 * RATE)), espeak(PHRASE, voice, speed, pitch)])
        write(os.path.join(out, "short-takes", f"{i:03d}.wav"), noisy(fitted(take, int(2.5 * RATE)), 100 + i))
    seconds["short-takes"] = 300 * 2.5

    with open(os.path.join(out, "seconds"), "w") as f:
        f.writelines(f"{k} {v:.3f}\n" for k, v in seconds.items())


if __name__ == "__main__":
    main()
