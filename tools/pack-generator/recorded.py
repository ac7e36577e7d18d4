"""Recorded human speech from Debian packages, as negatives and babble.

Each source is one package's folder of recordings; a language's sources are split once into
those training uses and those only the held-out measurement hears (other speakers, other
recording chains). Files whose name carries a word of the phrase are left out, so no
recording is a positive by accident.
"""

import glob
import hashlib
import os
import subprocess
from multiprocessing import Pool

import wavio

RATE = 16000

# name: (Debian package, glob of its recordings)
SOURCES = {
    "asterisk-en": ("asterisk-core-sounds-en-wav", "/usr/share/asterisk/sounds/en_US_f_Allison/**/*.wav"),
    "asterisk-es": ("asterisk-core-sounds-es-wav", "/usr/share/asterisk/sounds/es_MX_f_Allison/**/*.wav"),
    "asterisk-fr": ("asterisk-core-sounds-fr-wav", "/usr/share/asterisk/sounds/fr_CA_f_June/**/*.wav"),
    "asterisk-it": ("asterisk-core-sounds-it-wav", "/usr/share/asterisk/sounds/it_IT_m_Carlo/**/*.wav"),
    "asterisk-ru": ("asterisk-core-sounds-ru-wav", "/usr/share/asterisk/sounds/ru_RU_f_IvrvoiceRU/**/*.wav"),
    "ktuberling": ("ktuberling-data", "/usr/share/ktuberling/sounds/**/*.ogg"),
    "klettres": ("klettres-data", "/usr/share/klettres/**/*.ogg"),
}

# Per language: training, calibration and report sources. The report's bring other speakers
# and, for the English pack, the language itself: false alarms are measured on English talk.
SPLITS = {
    1033: (["asterisk-fr", "asterisk-it", "ktuberling"], ["asterisk-ru"], ["asterisk-en", "asterisk-es", "klettres"]),
    # German words of ktuberling train; klettres' German letters and syllables only the report hears.
    1031: (["asterisk-fr", "asterisk-it", "ktuberling"], ["asterisk-ru"], ["asterisk-en", "asterisk-es", "klettres"]),
}


def files(source, phrase_words=()):
    pattern = SOURCES[source][1]
    banned = {w.lower() for w in phrase_words}
    out = []
    for f in sorted(glob.glob(pattern, recursive=True)):
        stem = os.path.splitext(os.path.basename(f))[0].lower().replace("-", " ").replace("_", " ")
        # Some packages carry empty placeholder files.
        if os.path.getsize(f) > 4000 and not banned & set(stem.split()):
            out.append(f)
    return out


def split(lang, phrase):
    """(training, calibration, report) files, each a list of (source, path); missing packages give none."""
    words = phrase.split()
    return tuple([(s, f) for s in sources for f in files(s, words)] for sources in SPLITS.get(lang, ([], [], [])))


def _cached_path(cache, path):
    key = hashlib.sha1(f"recorded|{path}".encode()).hexdigest()
    return os.path.join(cache, "recorded", key[:2], key + ".wav")


def _convert(job):
    cache, path = job
    dst = _cached_path(cache, path)
    if not os.path.exists(dst):
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        tmp = dst + f".{os.getpid()}.tmp.wav"
        subprocess.run(["sox", "-V1", "-G", "-D", path, "-c", "1", "-b", "16", tmp, "rate", "-v", str(RATE)], check=True)
        os.replace(tmp, dst)
    return dst


def prepare(cache, paths, workers):
    """Converts the recordings to 16 kHz mono once; returns the converted paths in order."""
    with Pool(workers) as pool:
        return pool.map(_convert, [(cache, p) for p in paths], chunksize=16)


def load(cache, path):
    return wavio.read(_cached_path(cache, path))
