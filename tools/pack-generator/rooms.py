"""Room impulse responses from an image-source simulator (pyroomacoustics), in disjoint sets.

A set is a bank of shoebox rooms drawn from its own seed and ranges (size, reverberation time,
talker and microphone positions); training, calibration and the report each use their own
set, so the report hears rooms that training never did. Banks are cached as .npy files.
"""

import hashlib
import os
from multiprocessing import Pool

import numpy as np

RATE = 16000

# name: (seed, rooms, length range m, width range m, height range m, RT60 range s, talker distance range m)
SETS = {
    "train": (11, 400, (2.5, 9.0), (2.2, 7.0), (2.3, 3.5), (0.15, 1.0), (0.4, 5.0)),
    "calibration": (23, 60, (3.0, 8.0), (2.5, 6.0), (2.4, 3.2), (0.2, 0.9), (0.5, 4.0)),
    # Larger and more varied halls and small tiled rooms only the report hears.
    "report": (37, 60, (2.0, 14.0), (1.8, 10.0), (2.2, 5.0), (0.2, 1.3), (0.5, 6.0)),
}
MAX_SECONDS = 1.2


def _room(job):
    seed, length, width, height, rt60, distance = job
    import pyroomacoustics as pra
    rng = np.random.default_rng(seed)
    dims = [rng.uniform(*length), rng.uniform(*width), rng.uniform(*height)]
    t60 = rng.uniform(*rt60)
    try:
        absorption, order = pra.inverse_sabine(t60, dims)
    except ValueError:
        absorption, order = 0.9, 2
    order = int(min(order, 30))
    room = pra.ShoeBox(dims, fs=RATE, materials=pra.Material(absorption), max_order=order, air_absorption=True)
    mic = np.array([rng.uniform(0.3, dims[0] - 0.3), rng.uniform(0.3, dims[1] - 0.3), rng.uniform(0.7, 1.6)])
    for _ in range(50):
        d = rng.uniform(*distance)
        angle = rng.uniform(0, 2 * np.pi)
        src = mic + np.array([d * np.cos(angle), d * np.sin(angle), rng.uniform(-0.3, 0.6)])
        if all(0.2 < src[i] < dims[i] - 0.2 for i in range(3)):
            break
    else:
        src = np.array([dims[0] / 2, dims[1] / 2, 1.5])
    room.add_source(src)
    room.add_microphone(mic)
    room.compute_rir()
    ir = np.asarray(room.rir[0][0], dtype=np.float64)
    start = int(np.argmax(np.abs(ir)))
    ir = ir[max(0, start - 16):][: int(MAX_SECONDS * RATE)]
    return (ir / (np.max(np.abs(ir)) + 1e-12)).astype(np.float32)


def bank_path(cache_dir, name):
    key = hashlib.sha1(repr(("rooms", SETS[name], MAX_SECONDS)).encode()).hexdigest()[:12]
    return os.path.join(cache_dir, "rooms", f"{name}-{key}.npz")


def prepare(cache_dir, name, workers):
    """Simulates the set's rooms once; returns the path of its bank."""
    path = bank_path(cache_dir, name)
    if not os.path.exists(path):
        seed, count, length, width, height, rt60, distance = SETS[name]
        jobs = [(seed * 100003 + i, length, width, height, rt60, distance) for i in range(count)]
        with Pool(workers) as pool:
            irs = pool.map(_room, jobs)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        np.savez(path + ".tmp.npz", *irs)
        os.replace(path + ".tmp.npz", path)
    return path


_BANKS = {}


def response(cache_dir, name, index):
    """The index-th room of a set (modulo its size)."""
    path = bank_path(cache_dir, name)
    if path not in _BANKS:
        with np.load(path) as z:
            _BANKS[path] = [z[k] for k in sorted(z.files, key=lambda k: int(k.split("_")[1]))]
    bank = _BANKS[path]
    return bank[index % len(bank)].astype(np.float64)
