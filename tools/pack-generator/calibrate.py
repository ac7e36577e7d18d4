"""Scores through the engine's own `kwov-run`, score statistics and threshold tables."""

import os
import subprocess
import tempfile

import numpy as np


def summaries(tool, model_args, wavs, workers=2):
    """Per WAV: (max_logit, max_score, time_s of max score), fed whole and flushed as the adapter does."""
    results = {}
    with tempfile.TemporaryDirectory(prefix="kwov-run-") as tmp:
        procs = []
        for k in range(workers):
            part = wavs[k::workers]
            if not part:
                continue
            lst = os.path.join(tmp, f"list-{k}.txt")
            with open(lst, "w") as f:
                f.writelines(w + "\n" for w in part)
            out = open(os.path.join(tmp, f"out-{k}.txt"), "w")
            procs.append((subprocess.Popen([tool] + model_args + ["--summary", "--list", lst], stdout=out), out))
        for p, out in procs:
            p.wait()
            out.close()
            if p.returncode != 0:
                raise RuntimeError(f"{tool} failed with status {p.returncode}")
        for k in range(len(procs)):
            with open(os.path.join(tmp, f"out-{k}.txt")) as f:
                for line in f:
                    cols = line.strip().split(",")
                    if len(cols) < 4 or cols[0] == "file":
                        continue
                    score = float(cols[3]) if cols[3] else float("nan")
                    when = float(cols[4]) if len(cols) > 4 and cols[4] else float("nan")
                    results[cols[0]] = (float(cols[2]), score, when)
    missing = [w for w in wavs if w not in results]
    if missing:
        raise RuntimeError(f"{tool} gave no summary for {missing[0]}")
    return [results[w] for w in wavs]


def impostor_statistics(peaks):
    peaks = np.asarray(peaks, np.float64)
    return float(peaks.mean()), float(max(peaks.std(), 1e-3))


def table(scores, labels, groups, thresholds):
    """Rows of (threshold, {group: detection rate}, near-miss FA, unrelated FA, all-negative FA)."""
    scores, labels, groups = np.asarray(scores), np.asarray(labels), np.asarray(groups)
    rows = []
    for t in thresholds:
        fired = scores >= t
        det = {g: float(fired[(labels == "pos") & (groups == g)].mean())
               for g in sorted(set(groups[labels == "pos"]))}
        det["all"] = float(fired[labels == "pos"].mean())
        near = float(fired[labels == "near"].mean()) if np.any(labels == "near") else 0.0
        neg = float(fired[labels == "neg"].mean()) if np.any(labels == "neg") else 0.0
        every = float(fired[labels != "pos"].mean())
        rows.append((t, det, near, neg, every))
    return rows


def print_table(rows, log, groups=("clean", "white-10dB", "pink-10dB", "babble-10dB", "all")):
    head = "threshold " + " ".join(f"{g:>12}" for g in groups) + "   near-FA  unrel-FA    neg-FA"
    log(head)
    for t, det, near, neg, every in rows:
        cells = " ".join(f"{det.get(g, float('nan')) * 100:11.1f}%" for g in groups)
        log(f"{t:9.2f} {cells} {near * 100:8.1f}% {neg * 100:8.1f}% {every * 100:8.1f}%")


def choose(rows, max_false_accepts):
    """The lowest threshold at which the share of negative files firing is within the limit."""
    for t, det, near, neg, every in rows:
        if every <= max_false_accepts:
            return t, det, every
    t, det, _, _, every = rows[-1]
    return t, det, every
