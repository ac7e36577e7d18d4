"""Checks of the generator's training material that need no model, synthesizer or package data:
the recogniser's phrase rule, the phoneme distance of derived near misses, disjoint splits of
voices, rooms and noise, and clips through a simulated room rendering the same twice.

    python3 tools/pack-generator/material_test.py
"""

import os
import sys
import tempfile

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import asr  # noqa: E402
import dataset  # noqa: E402
import noise  # noqa: E402
import pronunciations  # noqa: E402
import rooms  # noqa: E402
import voices  # noqa: E402

failures = []
checked = []


def check(ok, what):
    checked.append(what)
    if not ok:
        failures.append(what)


# (transcript, phrase, heard as the phrase)
HEARING = [
    ("Hey, computer!", "hey computer", True),
    (" Hey Computer. Hey computer.", "hey computer", True),
    ("They computer.", "hey computer", False),
    ("A computer", "hey computer", False),
    ("Hey computers", "hey computer", False),
    ("Hallo, Computer.", "hallo computer", True),
    ("", "hey computer", False),
]
for transcript, phrase, expected in HEARING:
    check(asr.hears_phrase(transcript, phrase) == expected, f"hears_phrase({transcript!r}, {phrase!r})")

JH, AA, R, V, AH, S, HH, T = "JH AA R V AH S HH T".split()
check(pronunciations.distance((JH, AA, R, V, AH, S), (JH, AA, R, V, AH, S)) == 0, "distance to itself")
check(pronunciations.distance((JH, AA, R, V, AH, S), (HH, AA, R, V, AH, S, T)) == 2, "harvest is two from jarvis")
check(pronunciations.distance((JH, AA, R, V, AH, S), (S,)) == 3, "distance is capped")
check(pronunciations._contains((JH, AA, R, V, AH, S, AH), (JH, AA, R, V, AH, S)), "a longer word holding the word")

# Voices, rooms and noise: no model, set or package in two groups.
english = voices.LANGUAGES[1033]
groups = [set(english[k]) for k in ("piper_train", "piper_calibration", "piper_report")]
check(all(g and not (g & h) for i, g in enumerate(groups) for h in groups[i + 1:]), "neural voices split apart")
check(len({s[0] for s in rooms.SETS.values()}) == len(rooms.SETS), "every room set has its own seed")
sources = [s for group in noise.SPLIT.values() for s in group]
check(len(sources) == len(set(sources)), "every noise package in one group")

# A clip through a simulated room renders the same twice and keeps its length.
with tempfile.TemporaryDirectory() as cache:
    path = rooms.bank_path(cache, "train")
    os.makedirs(os.path.dirname(path))
    rng = np.random.default_rng(3)
    irs = [np.concatenate([[1.0], rng.normal(0, 0.1, 800) * np.exp(-np.arange(800) / 200)]) for _ in range(3)]
    np.savez(path, *[ir.astype(np.float32) for ir in irs])
    check(np.array_equal(rooms.response(cache, "train", 4), irs[1].astype(np.float32)), "room index wraps")
    x = np.sin(np.arange(16000) * 0.05) * np.hanning(16000)
    cond = {"level": -20.0, "seed": 5, "room": ["train", 2], "noise": "pink", "snr": 10.0}
    a = dataset.apply_condition(cache, x, cond, [])
    b = dataset.apply_condition(cache, x, cond, [])
    check(np.array_equal(a, b) and len(a) == len(x), "room and noise render the same twice")

for f in failures:
    print("FAILED:", f)
print(f"{len(checked) - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
