#!/usr/bin/python3
"""Recordings that verification must reject, spoken by the voice of tools/samples/en-US.

    /usr/bin/python3 tests/reference_engine/make_recordings.py [--out tests/reference_engine/recordings]

Run once by hand (needs espeak-ng and sox); the tests use the committed files and never the
synthesizer. Each file is made like tools/samples/en-US/verify.wav (same voice, level, silences and
room noise), so only the words differ: 16 kHz mono 16-bit.
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "samples"))
from make_samples import silence, speak, with_room_noise, write  # noqa: E402

RECORDINGS = {
    "unrelated.wav": "the train to the city leaves at noon",
    "hey-commuter.wav": "hey commuter",
    "okay-computer.wav": "okay computer",
}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "recordings"))
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for seed, (name, text) in enumerate(sorted(RECORDINGS.items()), start=20):
        x = np.concatenate([silence(0.4), speak(text, 165, 52) * 0.6, silence(0.5)])
        write(os.path.join(a.out, name), with_room_noise(x, seed))


if __name__ == "__main__":
    main()
