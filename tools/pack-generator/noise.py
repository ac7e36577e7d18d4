"""Background sound recorded in the world (music, sound effects, ambience) from Debian packages.

Each package is one source, and each source belongs to one group: training, calibration or the
report, so the report hears recordings of sound that training never did. Recordings are
converted once to 16 kHz mono (without dither, so the cache is the same on every run) and an
excerpt of each clip's length is cut from a place the clip's seed chooses.
"""

import glob
import hashlib
import os
import subprocess
from multiprocessing import Pool

import numpy as np

import wavio

RATE = 16000

# name: (Debian package, licence, globs of its recordings)
SOURCES = {
    "colobot": ("colobot-common-sounds", "GPL-3+ (music and game sounds)",
                ["/usr/share/games/colobot/music/*.ogg", "/usr/share/games/colobot/sounds/*.wav"]),
    "moh": ("asterisk-moh-opsound-wav", "CC-BY-SA-3.0 (music on hold)", ["/usr/share/asterisk/moh/*.wav"]),
    "hyperrogue": ("hyperrogue-music", "CC-BY-SA-3.0/4.0, CC-BY-3.0 (music and game sounds)",
                   ["/usr/share/hyperrogue/music/*.ogg", "/usr/share/hyperrogue/sounds/*.ogg"]),
}
SPLIT = {"train": ["colobot"], "calibration": ["moh"], "report": ["hyperrogue"]}


def files(group):
    out = []
    for source in SPLIT[group]:
        for pattern in SOURCES[source][2]:
            out += [f for f in sorted(glob.glob(pattern)) if os.path.getsize(f) > 8000]
    return out


def _cached_path(cache, path):
    key = hashlib.sha1(f"noise|{path}".encode()).hexdigest()
    return os.path.join(cache, "noise", key[:2], key + ".wav")


def _convert(job):
    cache, path = job
    dst = _cached_path(cache, path)
    if not os.path.exists(dst):
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        tmp = dst + f".{os.getpid()}.tmp.wav"
        subprocess.run(["sox", "-V1", "-G", "-D", path, "-c", "1", "-b", "16", tmp, "rate", "-v", str(RATE)],
                       check=True)
        os.replace(tmp, dst)
    return dst


def prepare(cache, group, workers):
    """Converts the group's recordings once; returns their source paths (missing packages give none)."""
    paths = files(group)
    if paths:
        with Pool(workers) as pool:
            pool.map(_convert, [(cache, p) for p in paths], chunksize=4)
    return paths


_LOADED = {}


def excerpt(cache, group, rng, n):
    """n samples of unit RMS cut from one of the group's recordings (looped if shorter)."""
    paths = files(group)
    if not paths:
        raise SystemExit(f"no recorded noise for {group}: install {', '.join(SOURCES[s][0] for s in SPLIT[group])}")
    for _ in range(8):
        path = paths[int(rng.integers(0, len(paths)))]
        if path not in _LOADED:
            _LOADED[path] = wavio.read(_cached_path(cache, path))
        x = _LOADED[path]
        if len(x) > 1600 and np.sqrt(np.mean(x[::50].astype(np.float64) ** 2)) > 30:
            break
    if len(x) < n:
        x = np.tile(x, int(np.ceil(n / max(1, len(x)))) + 1)
    start = int(rng.integers(0, len(x) - n + 1))
    y = x[start:start + n].astype(np.float64)
    return y / (np.sqrt(np.mean(y ** 2)) + 1e-12)
