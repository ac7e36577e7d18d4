"""Features through the engine's own front end (`kwov-features`), so training sees the engine's numbers."""

import os
import subprocess

import numpy as np

import model as net


def load(path):
    return np.fromfile(path, dtype="<f4").reshape(-1, net.N_MELS)


def compute(tool, wavs, out_dir, acoustic=None, workers=2):
    """Features of every WAV, one .f32 beside its name in out_dir; returns the arrays in order."""
    os.makedirs(out_dir, exist_ok=True)
    outs = [os.path.join(out_dir, os.path.splitext(os.path.basename(w))[0] + ".f32") for w in wavs]
    todo = [(w, o) for w, o in zip(wavs, outs) if not os.path.exists(o)]
    procs = []
    for k in range(workers):
        part = todo[k::workers]
        if not part:
            continue
        lst = os.path.join(out_dir, f"list-{k}.txt")
        with open(lst, "w") as f:
            f.writelines(f"{w} {o}.tmp\n" for w, o in part)
        cmd = [tool] + (["--acoustic", acoustic] if acoustic else []) + ["--list", lst]
        procs.append((subprocess.Popen(cmd), part))
    for p, part in procs:
        if p.wait() != 0:
            raise RuntimeError(f"{tool} failed with status {p.returncode}")
        for _, o in part:
            os.replace(o + ".tmp", o)
    return [load(o) for o in outs]
