#!/usr/bin/python3
"""Demo audio for the command-line host, spoken by espeak-ng with a voice the detector never trained on.

    /usr/bin/python3 tools/samples/make_samples.py [--out tools/samples/en-US]
    /usr/bin/python3 tools/samples/make_samples.py --lang 1031 --out tools/samples/de-DE

Writes enrol-1.wav .. enrol-3.wav (three takes of the phrase), verify.wav (a fourth take),
stream.wav (other speech with the phrase twice; stream.txt gives where each phrase ends),
all 16 kHz mono 16-bit.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pack-generator"))
import languages  # noqa: E402
from synth import RATE, trimmed  # noqa: E402
from wavio import read, write  # noqa: E402

STREAM = [
    "good morning, the meeting starts at nine",
    "please close the kitchen window before you leave",
    "PHRASE",
    "what is the weather like today",
    "my sister painted the blue door last week",
    "PHRASE",
    "thank you very much",
]


def speak(text, speed=165, pitch=50, voice=languages.ENGLISH.demo_voice[1]):
    with tempfile.TemporaryDirectory() as tmp:
        raw, out = os.path.join(tmp, "raw.wav"), os.path.join(tmp, "out.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", raw, text],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sox", "-V1", "-G", raw, "-c", "1", "-b", "16", out, "rate", "-v", str(RATE)], check=True)
        x = read(out).astype(np.float64)
    # Trim the synthesizer's own silences; the files add their own.
    return trimmed(x)


def with_room_noise(x, seed):
    """A quiet, steady background so that the recordings are not digital silence."""
    rng = np.random.default_rng(seed)
    return x + rng.standard_normal(len(x)) * 3.0


def silence(seconds):
    return np.zeros(int(seconds * RATE))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", default=None, help="default: tools/samples/<tag> of the language")
    p.add_argument("--lang", type=int, default=1033, help="language identifier: its demo voice and sentences")
    p.add_argument("--phrase", default=None, help="default: the language's phrase")
    a = p.parse_args()
    lang = languages.get(a.lang)
    a.out = a.out or os.path.join(os.path.dirname(os.path.abspath(__file__)), lang.tag)
    phrase = a.phrase or lang.phrase
    voice = lang.demo_voice[1]  # held out from training
    stream = getattr(lang.texts, "DEMO_STREAM", STREAM)
    os.makedirs(a.out, exist_ok=True)
    takes = [(160, 50), (170, 46), (155, 54), (165, 52)]
    for i, (speed, pitch) in enumerate(takes):
        x = np.concatenate([silence(0.4), speak(phrase, speed, pitch, voice) * 0.6, silence(0.5)])
        name = f"enrol-{i + 1}.wav" if i < 3 else "verify.wav"
        write(os.path.join(a.out, name), with_room_noise(x, i))
    pieces, ends, pos = [silence(0.6)], [], int(0.6 * RATE)
    for text in stream:
        x = speak(phrase if text == "PHRASE" else text, voice=voice) * 0.6
        pos += len(x)
        if text == "PHRASE":
            ends.append(pos / RATE)
        gap = silence(0.7)
        pieces += [x, gap]
        pos += len(gap)
    write(os.path.join(a.out, "stream.wav"), with_room_noise(np.concatenate(pieces), 9))
    with open(os.path.join(a.out, "stream.txt"), "w") as f:
        f.write("# seconds at which each spoken phrase ends in stream.wav\n")
        f.writelines(f"{t:.2f}\n" for t in ends)


if __name__ == "__main__":
    main()
