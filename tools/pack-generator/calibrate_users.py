#!/usr/bin/python3
"""Chooses how a pack's user models combine their templates with the pack's phrase evidence, on
calibration voices only, and writes the choice into the pack.

    /usr/bin/python3 tools/pack-generator/make_eval_set.py --calibration --seed 777 --out /tmp/kwov-user-calib
    /usr/bin/python3 tools/pack-generator/calibrate_users.py --pack packs/en-US --set /tmp/kwov-user-calib \\
        --tools /tmp/gen-build [--write]

A user model made from a ZNorm population that names the keyphrase model's second stage fires
only where the pack's keyphrase score (detector and second stage) reaches the population's
userPhraseMin (DETC), and where its own score (templates and detector) reaches the user
threshold. For every gate of GATES the calibration users enrol as kwd enrols them (each take
verified first), their own takes, near misses and unrelated sentences and the calibration
recordings are scored; the pair chosen is the one that detects most of the users' own takes
(every condition together) with at most --max-near of their own near misses firing and at most
--max-per-hour false alarms per hour of recorded speech; a tie goes to fewer near misses firing,
then fewer false alarms, then the gate tried first. --write
stores the gate in the pack's ZNorm population (kwov-evidence) and the threshold in its user
threshold file. Nothing here ever reads the report's voices: make_eval_set.py --calibration
writes calibration voices and calibration recordings only.
"""

import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.dont_write_bytecode = True  # keeps the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kwov_engine  # noqa: E402
import pack  # noqa: E402
import report  # noqa: E402
import wavio  # noqa: E402

GATES = [None, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
THRESHOLDS = np.round(np.arange(1.0, 8.01, 0.25), 2)


def with_gate(tools, pack_dir, files, gate, folder, speaker=None):
    """The pack's ZNorm population naming the second stage with this gate (None: the population as
    shipped) and, with speaker, user models' speaker check at that distance."""
    src = os.path.join(pack_dir, files["znorm"])
    if gate is None and speaker is None:
        return open(src, "rb").read()
    out = os.path.join(folder, f"znorm-{gate}-{speaker}.bin")
    command = [os.path.join(tools, "kwov-evidence"), "--acoustic", os.path.join(pack_dir, files["acoustic"]),
               "--znorm", src, "--out", out]
    if gate is not None:
        command += ["--keyphrase", os.path.join(pack_dir, files["keyphrase"]), "--user-phrase-min", str(gate)]
    command += ["--user-speaker-max", "none" if speaker is None else str(speaker)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return open(out, "rb").read()


def measure(engine, models, znorm, users, speech):
    """Per user: peaks of its own takes, near misses and unrelated sentences, and its speech scores."""
    measured = {}
    for folder in users:
        rows = list(csv.DictReader(open(os.path.join(folder, "meta.csv"))))
        takes = [wavio.read(os.path.join(folder, r["file"])) for r in rows if r["label"] == "enrol"]
        passed = [t for t in takes if engine.verify(models["acoustic"], znorm, models["keyphrase"], t,
                                                    models["predefined_threshold"], models["quality_threshold"],
                                                    models["constraints"])[0]]
        if len(passed) < report.MIN_TAKES:
            continue
        try:
            package, _ = engine.enroll(models["acoustic"], znorm, models["constraints"], passed)
        except RuntimeError:
            continue
        peaks = {"pos": [], "near": [], "neg": [], "other-voice": []}
        for r in rows:
            if r["kind"] in peaks:
                scores, _ = engine.scores(None, None, package, wavio.read(os.path.join(folder, r["file"])),
                                          models["constraints"])
                peaks[r["kind"]].append(float(np.max(scores)) if len(scores) else -99.0)
        streams = [engine.scores(None, None, package, x, models["constraints"])[0] for x in speech]
        measured[os.path.basename(folder)] = {"peaks": {k: np.array(v) for k, v in peaks.items()},
                                              "streams": streams, "refractory": report.refractory_frames(package)}
    return measured


def other_voices(measured, threshold):
    """Other voices saying the phrase that fire a user model, percent."""
    return np.mean([np.mean(m["peaks"]["other-voice"] >= threshold) for m in measured.values()]) * 100


def figures(measured, threshold, hours):
    own = np.mean([np.mean(m["peaks"]["pos"] >= threshold) for m in measured.values()]) * 100
    near = np.mean([np.mean(m["peaks"]["near"] >= threshold) for m in measured.values()]) * 100
    neg = np.mean([np.mean(m["peaks"]["neg"] >= threshold) for m in measured.values()]) * 100
    alarms = np.mean([sum(len(report.detections(s, threshold, m["refractory"])) for s in m["streams"])
                      for m in measured.values()])
    return own, near, neg, alarms / hours


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--pack", default="packs/en-US")
    p.add_argument("--name", default=None, help="file name prefix (default: the pack folder's name)")
    p.add_argument("--set", required=True, help="make_eval_set.py --calibration's folder")
    p.add_argument("--tools", default="/tmp/gen-build", help="folder with kwov-evidence and libKovraWovSDK.so")
    p.add_argument("--max-near", type=float, default=2.0, help="own near misses firing, percent")
    p.add_argument("--max-per-hour", type=float, default=0.5, help="false alarms per hour of recorded speech")
    p.add_argument("--gates", default=None, help="comma-separated gates to try, 'none' for no gate (default: GATES)")
    p.add_argument("--speakers", default=None,
                   help="comma-separated speaker distances to try at the chosen gate and threshold, 'none' for no "
                        "check: the one with the fewest other voices firing that keeps the own takes within "
                        "--max-own-loss points and the limits is chosen")
    p.add_argument("--max-own-loss", type=float, default=0.5, help="own takes the speaker check may lose, points")
    p.add_argument("--write", action="store_true", help="store the choice in the pack")
    a = p.parse_args()
    name = a.name or os.path.basename(os.path.normpath(a.pack))
    files = pack.file_names(name)
    models = {k: open(os.path.join(a.pack, files[k]), "rb").read() for k in ("acoustic", "keyphrase")}
    with open(os.path.join(a.pack, files["constraints"])) as f:
        models["constraints"] = f.readline().rstrip("\r\n")
    models["predefined_threshold"] = report.read_threshold(os.path.join(a.pack, files["predefined"]))
    models["quality_threshold"] = report.read_quality_threshold(a.pack, name)
    engine = kwov_engine.Engine(os.path.join(a.tools, "libKovraWovSDK.so"))
    users = [os.path.join(a.set, d) for d in sorted(os.listdir(a.set)) if d.startswith("user-")]
    speech_dir = os.path.join(a.set, "speech")
    speech = [wavio.read(os.path.join(speech_dir, r["file"]))
              for r in csv.DictReader(open(os.path.join(speech_dir, "labels.csv")))]
    hours = sum(len(x) for x in speech) / 16000 / 3600
    print(f"{len(users)} calibration users, {hours * 60:.0f} min of calibration recordings")
    best = None
    with tempfile.TemporaryDirectory() as scratch:
        gates = GATES if a.gates is None else [None if g == "none" else float(g) for g in a.gates.split(",")]
        for gate in gates:
            znorm = with_gate(a.tools, a.pack, files, gate, scratch)
            measured = measure(engine, models, znorm, users, speech)
            print(f"gate {gate}: {len(measured)} of {len(users)} users enrolled")
            print("  threshold  own takes  near misses  sentences  alarms/h")
            for t in THRESHOLDS:
                own, near, neg, per_hour = figures(measured, t, hours)
                ok = near <= a.max_near and per_hour <= a.max_per_hour
                print(f"  {t:9.2f}  {own:8.1f}%  {near:10.1f}%  {neg:8.1f}%  {per_hour:8.2f}" + ("  *" if ok else ""))
                rank = (round(own, 6), -round(near, 6), -round(per_hour, 6))
                if ok and (best is None or rank > best[0]):
                    best = (rank, own, gate, float(t), near, per_hour)
        if best is None:
            print("no gate and threshold meet the limits")
            return 1
        _, own, gate, threshold, near, per_hour = best
        print(f"chosen: gate {gate}, user threshold {threshold:.2f}: own takes {own:.1f}%, near misses {near:.1f}%, "
              f"{per_hour:.2f} false alarms per hour")
        speaker = None
        if a.speakers is not None:
            print(f"speaker check at gate {gate}, threshold {threshold:.2f}:")
            print("  distance  own takes  near misses  sentences  alarms/h  other voices")
            chosen = None
            for d in [None if x == "none" else float(x) for x in a.speakers.split(",")]:
                measured = measure(engine, models, with_gate(a.tools, a.pack, files, gate, scratch, d), users, speech)
                d_own, d_near, d_neg, d_hour = figures(measured, threshold, hours)
                other = other_voices(measured, threshold)
                ok = (d_own >= own - a.max_own_loss and d_near <= a.max_near and d_hour <= a.max_per_hour and
                      len(measured) == len(users))
                print(f"  {str(d):>8}  {d_own:8.1f}%  {d_near:10.1f}%  {d_neg:8.1f}%  {d_hour:8.2f}  {other:10.1f}%"
                      + ("  *" if ok else ""))
                if ok and (chosen is None or other < chosen[0]):
                    chosen = (other, d)
            speaker = chosen[1] if chosen else None
            print(f"chosen speaker distance: {speaker}")
        if a.write:
            if gate is not None or speaker is not None:
                out = os.path.join(scratch, "chosen.bin")
                with open(out, "wb") as f:
                    f.write(with_gate(a.tools, a.pack, files, gate, scratch, speaker))
                shutil.copyfile(out, os.path.join(a.pack, files["znorm"]))
            with open(os.path.join(a.pack, files["user"]), "w") as f:
                f.write(f"{threshold:.2f}\n")
            print(f"written: {files['znorm']}, {files['user']} in {a.pack}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
