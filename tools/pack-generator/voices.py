"""The synthetic speakers, split once per language into training, calibration and report voices.

A voice is (engine, name). espeak-ng voices are a voice file plus a variant, named by the
file's path (`gmw/en-US+m3`): its language aliases (`en-gb+m3`) silently drop the variant.
A voice is held out when its voice file, its variant or its whole synthesizer family is,
so held-out voices share none of these with training. Held-out voices are of two kinds:
calibration voices (the generator sets thresholds and statistics on them) and report voices
(only the accuracy report hears them), which share no variant, file or family either. Voices that render a test utterance
byte for byte like another are the same voice and are dropped (`distinct`).
"""

import hashlib
import subprocess

# Per language: espeak-ng's language code, the held-out voice files and variants, and the
# voices of the other synthesizers. Another language adds an entry here.
LANGUAGES = {
    1033: {
        "espeak": "en",
        "espeak_report_files": {"gmw/en-029"},
        "espeak_calibration_variants": {"m8", "klatt4", "Annie", "edward2", "max", "travis", "Mr", "iven3"},
        "espeak_report_variants": {"f5", "Andy", "boris", "linda", "steph3", "grandma", "shelby"},
        "flite_train": ["kal16", "awb", "slt", "kal"],
        "flite_held": ["rms"],
        "festival_train": ["kal_diphone", "cmu_us_slt_arctic_hts"],
        "festival_held": ["ked_diphone"],
        # An articulatory synthesizer: a family that training never hears.
        "gnuspeech_held": ["male", "female", "large_child", "small_child"],
        # Neural voices of recorded speakers (neural.py): one model each for training, calibration and the report.
        "piper_train": ["en_US-ljspeech-medium"],
        "piper_calibration": ["en_US-john-medium"],
        "piper_report": ["en_GB-cori-high"],
    },
    1031: {
        "espeak": "de",
        "espeak_report_files": set(),
        "espeak_calibration_variants": {"m2", "f4", "klatt3", "benjamin", "caleb", "ed", "iven2", "john", "norbert",
                                        "quincy", "sandro"},
        "espeak_report_variants": {"Andrea", "Denis", "Gene2", "Lee", "Mario", "michel", "paul", "rob", "victor",
                                   "aunty", "grandpa"},
        # espeak 1.48, the engine espeak-ng grew from, with its own German rules: a family training never hears.
        "espeak148_held": ["de", "de+m3", "de+f2", "de+klatt2", "de+m6", "de+f5"],
    },
}

# The command-line host's demo speaker; held out so that the demo is honest.
DEMO_VOICE = ("espeak", "en-gb-x-gbcwmd+m8")

# Calibration voices that enrol for the user threshold, and report voices for the report's
# user models: one of each kind, every family.
USER_VOICES = [("espeak", "gmw/en-US+m8"), ("espeak", "gmw/en-GB-scotland+klatt4"), ("espeak", "gmw/en-GB-x-rp+Annie"),
               ("espeak", "gmw/en+max"), ("espeak", "gmw/en-US-nyc+edward2"), ("espeak", "gmw/en-GB-x-gbclan+travis"),
               ("piper", "en_US-john-medium")]
EVAL_USER_VOICES = [("espeak", "gmw/en-029+m3"), ("espeak", "gmw/en-US+f5"), ("espeak", "gmw/en-GB-scotland+Andy"),
                    ("espeak", "gmw/en-US-nyc+linda"), ("flite", "rms"), ("festival", "ked_diphone"),
                    ("gnuspeech", "male"), ("gnuspeech", "female"), ("piper", "en_GB-cori-high")]


def family(voice):
    return voice[0]


def espeak_files(code):
    """espeak-ng's voice files for a language (mbrola voices need databases Debian does not ship)."""
    out = subprocess.run(["espeak-ng", f"--voices={code}"], capture_output=True, text=True,
                         check=True).stdout.splitlines()[1:]
    files = []
    for line in out:
        cols = line.split()
        if len(cols) >= 5 and not cols[4].startswith(("mb/", "!v/")) and cols[4] not in files:
            files.append(cols[4])
    return files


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


def split_voices(lang=1033):
    """Returns (train, calibration, report), each a list of (engine, name)."""
    cfg = LANGUAGES[lang]
    train, calib, report = [], [], []
    for f in espeak_files(cfg["espeak"]):
        for variant in espeak_variants():
            voice = ("espeak", f"{f}+{variant}")
            if f in cfg["espeak_report_files"] or variant in cfg["espeak_report_variants"]:
                report.append(voice)
            elif variant in cfg["espeak_calibration_variants"]:
                calib.append(voice)
            else:
                train.append(voice)
    train += [("piper", v) for v in cfg.get("piper_train", [])]
    calib += [("piper", v) for v in cfg.get("piper_calibration", [])]
    report += [("piper", v) for v in cfg.get("piper_report", [])]
    train += [("flite", v) for v in cfg.get("flite_train", [])]
    train += [("festival", v) for v in cfg.get("festival_train", [])]
    report += [("flite", v) for v in cfg.get("flite_held", [])]
    report += [("festival", v) for v in cfg.get("festival_held", [])]
    report += [("gnuspeech", v) for v in cfg.get("gnuspeech_held", [])]
    report += [("espeak-1.48", v) for v in cfg.get("espeak148_held", [])]
    return train, calib, report


def distinct(voices, renders, log=print):
    """Drops every voice whose test utterance (renders, in order) sounds like an earlier
    voice's. Returns the voices kept, in order."""
    seen, kept, dropped = {}, [], []
    for v, samples in zip(voices, renders):
        digest = hashlib.sha1(samples.tobytes()).hexdigest()
        if digest in seen:
            dropped.append((v, seen[digest]))
        else:
            seen[digest] = v
            kept.append(v)
    if dropped:
        log(f"{len(dropped)} voices render like another and are dropped, e.g. "
            + ", ".join(f"{a[1]} = {b[1]}" for a, b in dropped[:4]))
    return kept


def drop_duplicates(groups, text, cache, workers, log=print):
    """The voice lists of groups (training first) without voices that render text like a voice
    before them: a held-out voice that sounds like a training voice is no held-out voice."""
    import synth
    voices = [v for g in groups for v in g]
    kept = set(distinct(voices, synth.speak_all(cache, voices, text, workers), log))
    return [[v for v in g if v in kept] for g in groups]
