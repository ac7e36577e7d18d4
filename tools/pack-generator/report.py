#!/usr/bin/python3
"""Accuracy and speed of a pack on labelled recordings, through the engine library itself.

    /usr/bin/python3 tools/pack-generator/report.py --pack packs/en-US --set /tmp/kwov-eval --out /tmp/kwov-report

--set is a folder holding labels.csv, or holding sub-folders that do (as make_eval_set.py
writes). labels.csv has rows file,label with label pos, neg, enrol or stream. A CSV with
enrol rows is measured with a user model enrolled from those takes (user threshold), any
other with the predefined model (predefined threshold). For a stream, phrases.csv beside it
gives the end times of the spoken phrases: a detection within 1.5 s after (or 0.5 s before)
one counts as found, any other as a false alarm.

For each CSV it writes, under --out/<folder>/, detections.csv (file,time_s) and files.csv
(file,label,audio_s,processing_s,detections), and prints detection rates, false accepts
(near misses apart from unrelated speech when meta.csv says which is which), false alarms
per hour of the stream and the real-time factor on one core.
"""

import argparse
import csv
import os
import struct
import sys

import numpy as np

sys.dont_write_bytecode = True  # keeps the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kwov_engine  # noqa: E402
import pack  # noqa: E402
import wavio  # noqa: E402

HOP_S = 0.01


def read_threshold(path):
    with open(path) as f:
        text = f.read().split()
    try:
        return round(float(text[0]) * 256) / 256 if text else 0.0
    except ValueError:
        return 0.0


def refractory_frames(image):
    """DETC refractory period of a keyphrase model or package image (100 when absent)."""
    pos = 16
    while pos + 8 <= len(image):
        tag, n = image[pos:pos + 4], struct.unpack_from("<I", image, pos + 4)[0]
        if tag == b"DETC" and n >= 8:
            return struct.unpack_from("<I", image, pos + 12)[0]
        pos += 8 + n + ((-n) % 4)
    return 100


def detections(scores, threshold, refractory):
    out, t = [], 0
    while t < len(scores):
        if scores[t] >= threshold:
            out.append((t + 1) * HOP_S)
            t += refractory + 1
        else:
            t += 1
    return out


def find_csvs(root):
    if os.path.exists(os.path.join(root, "labels.csv")):
        return [root]
    return sorted(os.path.join(root, d) for d in os.listdir(root)
                  if os.path.exists(os.path.join(root, d, "labels.csv")))


def measure_folder(engine, folder, models, out_dir, log):
    rows = list(csv.DictReader(open(os.path.join(folder, "labels.csv"))))
    meta = {}
    if os.path.exists(os.path.join(folder, "meta.csv")):
        meta = {r["file"]: r for r in csv.DictReader(open(os.path.join(folder, "meta.csv")))}
    enroll = [r["file"] for r in rows if r["label"] == "enrol"]
    name = os.path.basename(os.path.normpath(folder))
    if enroll:
        takes = [wavio.read(os.path.join(folder, f)) for f in enroll]
        package, enroll_s = engine.enroll(models["acoustic"], models["znorm"], models["constraints"], takes)
        audio = sum(len(t) for t in takes) / 16000
        log(f"{name}: user model from {len(takes)} takes, {len(package)} bytes, enrolment "
            f"{audio / enroll_s:.0f}x real time")
        model, acoustic, znorm, threshold = package, None, None, models["user_threshold"]
    else:
        model, acoustic, znorm = models["keyphrase"], models["acoustic"], models["znorm"]
        threshold = models["predefined_threshold"]
    refractory = refractory_frames(model)
    os.makedirs(os.path.join(out_dir, name), exist_ok=True)
    det_rows, file_rows = [], []
    for r in rows:
        if r["label"] == "enrol":
            continue
        x = wavio.read(os.path.join(folder, r["file"]))
        scores, seconds = engine.scores(acoustic, znorm, model, x, models["constraints"])
        found = detections(scores, threshold, refractory)
        det_rows += [(r["file"], f"{t:.2f}") for t in found]
        file_rows.append({"file": r["file"], "label": r["label"], "audio_s": len(x) / 16000,
                          "processing_s": seconds, "detections": len(found), "times": found})
    with open(os.path.join(out_dir, name, "detections.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["file", "time_s"])
        w.writerows(det_rows)
    with open(os.path.join(out_dir, name, "files.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["file", "label", "audio_s", "processing_s", "detections"])
        for fr in file_rows:
            w.writerow([fr["file"], fr["label"], f'{fr["audio_s"]:.3f}', f'{fr["processing_s"]:.5f}',
                        fr["detections"]])
    summarise(name, folder, file_rows, meta, threshold, log)


def summarise(name, folder, file_rows, meta, threshold, log):
    audio = sum(fr["audio_s"] for fr in file_rows)
    cpu = sum(fr["processing_s"] for fr in file_rows)
    log(f"{name}: threshold {threshold:.2f}, {len(file_rows)} files, {audio:.0f} s of audio, "
        f"real-time factor {audio / max(cpu, 1e-9):.0f}x")
    streams = [fr for fr in file_rows if fr["label"] == "stream"]
    for fr in streams:
        ends = [float(r["phrase_end_s"]) for r in csv.DictReader(open(os.path.join(folder, "phrases.csv")))]
        hit, false = set(), 0
        for t in fr["times"]:
            near = [i for i, e in enumerate(ends) if e - 0.5 <= t <= e + 1.5]
            if near:
                hit.add(near[0])
            else:
                false += 1
        other_h = max(1e-9, fr["audio_s"] - 2.0 * len(ends)) / 3600
        log(f"  stream {fr['file']}: phrases found {len(hit)}/{len(ends)}, false alarms {false} "
            f"({false / other_h:.1f} per hour of other speech)")
    groups = {}
    for fr in file_rows:
        if fr["label"] == "stream":
            continue
        m = meta.get(fr["file"], {})
        kind = m.get("kind", fr["label"])
        groups.setdefault((kind, m.get("condition", "")), []).append(fr["detections"] > 0)
    for kind, label in (("pos", "detected"), ("near", "near misses firing"), ("neg", "unrelated firing")):
        cells = {c: v for (k, c), v in groups.items() if k == kind}
        if not cells:
            continue
        every = [x for v in cells.values() for x in v]
        log(f"  {label}: {np.mean(every) * 100:.1f}% of {len(every)}")
        if len(cells) > 1:
            log("    " + ", ".join(f"{c} {np.mean(v) * 100:.0f}%" for c, v in sorted(cells.items())))
    negs = [x for (k, _), v in groups.items() if k != "pos" for x in v]
    if negs:
        log(f"  all negative files firing: {np.mean(negs) * 100:.1f}% of {len(negs)}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--pack", default="packs/en-US")
    p.add_argument("--name", default=None, help="file name prefix (default: the pack folder's name)")
    p.add_argument("--set", required=True, help="folder of labels.csv, or of folders that hold one")
    p.add_argument("--out", required=True)
    p.add_argument("--library", default="/tmp/gen-build/libKovraWovSDK.so")
    a = p.parse_args()
    name = a.name or os.path.basename(os.path.normpath(a.pack))
    files = pack.file_names(name)
    models = {}
    for k in ("acoustic", "znorm", "keyphrase"):
        with open(os.path.join(a.pack, files[k]), "rb") as f:
            models[k] = f.read()
    with open(os.path.join(a.pack, files["constraints"])) as f:
        models["constraints"] = f.readline().rstrip("\r\n")
    models["predefined_threshold"] = read_threshold(os.path.join(a.pack, files["predefined"]))
    models["user_threshold"] = read_threshold(os.path.join(a.pack, files["user"]))
    engine = kwov_engine.Engine(a.library)
    os.makedirs(a.out, exist_ok=True)
    lines = []

    def log(msg):
        print(msg, flush=True)
        lines.append(msg)

    for folder in find_csvs(a.set):
        measure_folder(engine, folder, models, a.out, log)
    with open(os.path.join(a.out, "summary.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
