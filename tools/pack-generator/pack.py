"""The pack's files: names, impostor segments, engine-made package, measured quality and user thresholds."""

import os
import subprocess
import tempfile
from xml.sax.saxutils import quoteattr

import numpy as np

import calibrate
import evalset
import wavio

# One line of key=value pairs for the engine (attribute 19); keys in docs/model-formats.md. The
# same for every pack, as the detector's memory is the same whatever the language, with room for
# a predefined package with the second stage (about 1.2 MB).
CONSTRAINTS = "maxPackageBytes=2097152 maxTemplates=8 maxTemplateFrames=150"


def file_names(name):
    return {
        "acoustic": f"{name}-acoustic.bin",
        "znorm": f"{name}-znorm.bin",
        "keyphrase": f"{name}-keyphrase.bin",
        "fwblob": f"{name}-fwblob.bin",
        "constraints": f"{name}-constraints.txt",
        "predefined": f"{name}-predefined-threshold.txt",
        "user": f"{name}-user-threshold.txt",
    }


def impostor_segments(clips, feats, runs, count, frames):
    """Feature windows ending just after each impostor's peak, half unrelated speech, half near misses."""
    order = {"neg": [], "near": []}
    for i, c in enumerate(clips):
        order[c["kind"]].append(i)
    picked = []
    for kind, share in (("neg", count - count // 2), ("near", count // 2)):
        idx = order[kind]
        step = max(1, len(idx) // share)
        picked += idx[::step][:share]
    segments = []
    for i in picked:
        f = feats[i]
        peak = int(round(runs[i][2] * 100)) if np.isfinite(runs[i][2]) else len(f) - 1
        end = min(len(f), max(frames, peak + 20))
        segments.append(f[max(0, end - frames):end])
    return segments


def store_impostor_evidence(tool, out):
    """What enrolment derives from the impostor segments, stored in the ZNorm population by the engine."""
    subprocess.run([tool, "--acoustic", out["acoustic"], "--znorm", out["znorm"]], check=True)


def run_packer(tool, out, constraints):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(constraints + "\n")
        name = f.name
    try:
        subprocess.run([tool, "--acoustic", out["acoustic"], "--znorm", out["znorm"], "--keyphrase",
                        out["keyphrase"], "--constraints", name, "--out", out["fwblob"]], check=True)
    finally:
        os.unlink(name)


def _speech_quality(tool, model_args, wav):
    """Mean quality over VAD speech frames, as the adapter averages it."""
    text = subprocess.run([tool] + model_args + [wav], capture_output=True, text=True, check=True).stdout
    q = []
    for line in text.splitlines():
        cols = line.split(",")
        if len(cols) == 6 and cols[0].isdigit() and cols[4] == "0":
            q.append(int(cols[5]))
    return float(np.mean(q)) if q else 0.0


def measure_quality(tool, model_args, clips, log, per_cond=12):
    """Average speech quality per noise level; the threshold lets 10 dB recordings through."""
    groups = {}
    for c in clips:
        if c["kind"] == "pos" and (c["condition"] == "clean" or c["condition"].endswith("dB")):
            level = "clean" if c["condition"] == "clean" else c["condition"].split("-")[1]
            if len(groups.setdefault(level, [])) < per_cond * 3:
                groups[level].append(_speech_quality(tool, model_args, c["path"]))
    for level in sorted(groups, key=lambda k: (k != "clean", -int(k[:-2]) if k != "clean" else 0)):
        v = np.asarray(groups[level])
        log(f"  quality {level:>6}: mean {v.mean():5.1f} dB, 5th percentile {np.percentile(v, 5):5.1f} dB")
    ten = np.asarray(groups.get("10dB", [10.0]))
    threshold = int(max(0, np.floor(np.percentile(ten, 5))))
    zero = np.asarray(groups.get("0dB", [0.0]))
    log(f"quality threshold {threshold}: passes {np.mean(ten >= threshold) * 100:.0f}% of 10 dB recordings, "
        f"refuses {np.mean(zero < threshold) * 100:.0f}% of 0 dB recordings")
    return threshold


def measure_users(engine, run_tool, out, constraints, a, cache, work, user_voices, near_list, thresholds, log,
                  texts=None, babble_voice=None):
    """Enrols each held-out user voice from three takes and measures its package on that voice's recordings."""
    with open(out["acoustic"], "rb") as f:
        acoustic = f.read()
    with open(out["znorm"], "rb") as f:
        znorm = f.read()
    scores, labels, groups = [], [], []
    for k, voice in enumerate(user_voices):
        language = {"texts": texts, "babble_voice": babble_voice} if texts else {}
        plan = evalset.plan_user(a.phrase, voice, a.seed + 300 + k, f"user{k}", near_list, **language)
        clips = evalset.render(cache, os.path.join(work, f"user{k}"), plan, a.workers)
        takes = [wavio.read(c["path"]) for c, p in zip(clips, plan) if p["role"] == "enrol"]
        try:
            package, _ = engine.enroll(acoustic, znorm, constraints, takes)
        except RuntimeError as e:
            log(f"  user {voice[0]}:{voice[1]}: enrolment refused ({e})")
            continue
        path = os.path.join(work, f"user{k}.kwov")
        with open(path, "wb") as f:
            f.write(package)
        tests = [(c, p) for c, p in zip(clips, plan) if p["role"] == "test"]
        runs = calibrate.summaries(run_tool, ["--lpe", path], [c["path"] for c, _ in tests], a.workers)
        s = [r[1] for r in runs]
        pos = [v for v, (c, _) in zip(s, tests) if c["kind"] == "pos" and c["condition"] == "clean"]
        neg = [v for v, (c, _) in zip(s, tests) if c["kind"] != "pos"]
        log(f"  user {voice[0]}:{voice[1]}: package {len(package)} bytes; clean takes score min "
            f"{min(pos):.2f}, median {np.median(pos):.2f}; negatives max {max(neg):.2f}")
        scores += s
        labels += [c["kind"] for c, _ in tests]
        groups += [c["condition"] for c, _ in tests]
    rows = calibrate.table(scores, labels, groups, thresholds)
    log("user models (three takes each) on their own voice: detection per condition and negatives firing")
    calibrate.print_table(rows, log, groups=tuple(evalset.USER_CONDITIONS) + ("all",))
    thr, det, fa = calibrate.choose(rows, a.max_user_false_accepts)
    log(f"user threshold {thr:.2f}: clean {det.get('clean', float('nan')) * 100:.1f}%, all {det['all'] * 100:.1f}%, "
        f"negatives firing {fa * 100:.2f}%")
    return thr


def write_configuration(path, directory, constraints_path, lang, quality, files):
    children = [("keyphraseModel", files["keyphrase"]), ("acousticModel", files["acoustic"]),
                ("znormPopulation", files["znorm"]), ("fwBlob", files["fwblob"]),
                ("preDefinedKpdSensitivity", files["predefined"]), ("userDefinedKpdSensitivity", files["user"])]
    # Relative paths are read relative to the configuration's own folder (as kwd does), so the
    # default directory "." makes a pack that works from wherever it is copied.
    constraints = os.path.basename(constraints_path) if directory == "." else \
        os.path.join(directory, os.path.basename(constraints_path))
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f"<KeywordDetectorConfiguration directory={quoteattr(directory)} constraints={quoteattr(constraints)}>",
             f'  <language id="{lang}" qualityThreshold="{quality}">']
    lines += [f"    <{tag}>{name}</{tag}>" for tag, name in children]
    lines += ["  </language>", "</KeywordDetectorConfiguration>"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


