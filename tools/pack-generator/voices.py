"""The synthetic speakers, split once into training and held-out voices.

A voice is (engine, name). espeak-ng voices are an accent plus a variant; a
voice is held out when either its accent or its variant is, so held-out voices
share neither with training. Whole voices of the other synthesizers are held
out as well, because an unfamiliar synthesizer is the hardest case.
"""

import subprocess

ESPEAK_ACCENTS = ["en-us", "en-gb", "en-gb-scotland", "en-gb-x-rp", "en-gb-x-gbclan", "en-gb-x-gbcwmd",
                  "en-us-nyc", "en-029"]
HELD_OUT_ACCENTS = {"en-029"}
HELD_OUT_VARIANTS = {"m8", "f5", "klatt4", "Andy", "Annie", "boris", "edward2", "linda", "max",
                     "steph3", "travis", "grandma", "Mr", "shelby", "iven3"}

FLITE_TRAIN = ["kal16", "awb", "slt", "kal"]
FLITE_HELD_OUT = ["rms"]
FESTIVAL_TRAIN = ["kal_diphone", "cmu_us_slt_arctic_hts"]
FESTIVAL_HELD_OUT = ["ked_diphone"]

# The command-line host's demo speaker; held out so that the demo is honest.
DEMO_VOICE = ("espeak", "en-gb-x-gbcwmd+m8")


def espeak_variants():
    out = subprocess.run(["espeak-ng", "--voices=variant"], capture_output=True, text=True,
                         check=True).stdout.splitlines()[1:]
    names = []
    for line in out:
        cols = line.split()
        if len(cols) >= 5 and cols[4].startswith("!v/"):
            names.append(cols[4][3:])
    # Whisper voices carry almost no voicing; they are kept, but not the silly robots.
    return sorted(set(n for n in names if not n.lower().startswith(("robosoft", "unirobot", "anikarobot"))))


def split_voices():
    """Returns (train, held_out), each a list of (engine, name)."""
    train, held = [], []
    for accent in ESPEAK_ACCENTS:
        for variant in espeak_variants():
            voice = ("espeak", f"{accent}+{variant}")
            (held if accent in HELD_OUT_ACCENTS or variant in HELD_OUT_VARIANTS else train).append(voice)
    train += [("flite", v) for v in FLITE_TRAIN] + [("festival", v) for v in FESTIVAL_TRAIN]
    held += [("flite", v) for v in FLITE_HELD_OUT] + [("festival", v) for v in FESTIVAL_HELD_OUT]
    return train, held
