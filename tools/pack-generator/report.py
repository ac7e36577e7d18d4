#!/usr/bin/python3
"""Accuracy and speed of a pack on labelled recordings, through the engine library itself.

    /usr/bin/python3 tools/pack-generator/report.py --pack packs/en-US --set /tmp/kwov-eval --out /tmp/kwov-report

--set is a folder holding labels.csv, or holding sub-folders that do (as make_eval_set.py
writes). labels.csv has rows file,label with label pos, neg, enrol or stream. A CSV with
enrol rows is measured with a user model enrolled from those takes (user threshold), any
other with the predefined model (predefined threshold). Takes enrol as kwd enrols them: each is
verified first by the adapter's rule (predefined score above its threshold, recording quality at
least the language's limit), the takes that pass train, and three are needed. A folder named
wrong-N holds takes of another phrase or a sound-alike, whose enrolment must be refused; one
named enrol-N holds three honest takes of one voice (speeds, levels, noise), whose enrolment
must succeed (the refusal rate), and fewer test files than a user-N folder; only user-N models
are also heard over the recorded speech. For a stream, phrases.csv beside
it gives the end times of the spoken phrases: a detection within 1.5 s after (or 0.5 s
before) one counts as found, any other as a false alarm.

For each CSV it writes, under --out/<folder>/, detections.csv (file,time_s) and files.csv
(file,label,audio_s,processing_s,detections,peak,verified), and prints detection rates per
condition and per synthesizer family, false accepts (near misses, unrelated speech, recorded
speech and other voices apart when meta.csv says which is which), false alarms per hour of
streams, whether the adapter's verdict rule would verify each detected positive, and the
real-time factor. summary.txt holds the printed lines, results.json the figures and
curves.png detection against false alarms for every threshold.
"""

import argparse
import csv
import json
import os
import re
import struct
import sys

import numpy as np

sys.dont_write_bytecode = True  # keeps the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kwov_engine  # noqa: E402
import pack  # noqa: E402
import wavio  # noqa: E402

HOP_S = 0.01
CURVE_THRESHOLDS = np.round(np.arange(-2.0, 10.01, 0.25), 2)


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


def verified(scores, threshold):
    """The adapter's verdict on a recording whose engine scores these are: a score above the
    threshold sets it, the next score read (after a detection the adapter drains) clears it
    when below; the last verdict stands."""
    verdict = False
    for t, s in enumerate(scores):
        if not verdict and s > threshold:
            verdict = True
            if t + 1 < len(scores) and scores[t + 1] < threshold:
                verdict = False
                continue
            return True
    return verdict


def read_quality_threshold(pack_dir, name):
    """The language's qualityThreshold attribute in the pack's configuration (0 without one)."""
    try:
        text = open(os.path.join(pack_dir, f"{name}.xml")).read()
    except OSError:
        return 0
    m = re.search(r'qualityThreshold="(\d+)"', text)
    return int(m.group(1)) if m else 0


MIN_TAKES = 3  # kwd enroll's default --min-takes


def find_csvs(root):
    if os.path.exists(os.path.join(root, "labels.csv")):
        return [root]
    return sorted(os.path.join(root, d) for d in os.listdir(root)
                  if os.path.exists(os.path.join(root, d, "labels.csv")))


def pct(values):
    return float(np.mean(values) * 100) if len(values) else float("nan")


class Report:
    def __init__(self, engine, models, out_dir):
        self.engine, self.models, self.out_dir = engine, models, out_dir
        self.lines = []
        self.results = {"predefined": {}, "users": {}, "wrong": {}, "streams": {}, "enrolments": {}}
        self.curves = {}
        self.user_models = {}  # name -> package of each enrolled user

    def enroll_as_kwd(self, name, takes, conditions):
        """Verifies each take by the adapter's rule, enrols those that pass when there are enough.
        Returns (refused, per-take verdicts); the package is kept in last_package."""
        models = self.models
        verdicts, passed = [], []
        for take, condition in zip(takes, conditions):
            ok, best, quality = self.engine.verify(models["acoustic"], models["znorm"], models["keyphrase"], take,
                                                   models["predefined_threshold"], models["quality_threshold"],
                                                   models["constraints"])
            if ok:
                reason = f"score {best:.2f} > {models['predefined_threshold']:.2f}, quality {quality}"
            elif quality is None:
                reason = f"score {best:.2f} <= threshold {models['predefined_threshold']:.2f}"
            else:
                reason = f"quality {quality} < limit {models['quality_threshold']}"
            verdicts.append({"condition": condition, "passed": ok, "score": float(best), "quality": quality,
                             "reason": reason})
            if ok:
                passed.append(take)
        self.last_package = None
        detail = "; ".join(f"{v['condition'] or 'take'}: {'passed' if v['passed'] else 'refused'} ({v['reason']})"
                           for v in verdicts)
        if len(passed) < MIN_TAKES:
            self.log(f"{name}: enrolment refused, {len(passed)} of {len(takes)} takes verified ({detail})")
            return True, verdicts
        try:
            package, enroll_s = self.engine.enroll(models["acoustic"], models["znorm"], models["constraints"], passed)
        except RuntimeError as e:
            self.log(f"{name}: enrolment refused by the engine ({e}; {detail})")
            return True, verdicts
        audio = sum(len(t) for t in passed) / 16000
        self.log(f"{name}: user model from {len(passed)} takes, {len(package)} bytes, enrolment "
                 f"{audio / enroll_s:.0f}x real time")
        self.last_package = package
        return False, verdicts

    def log(self, msg):
        print(msg, flush=True)
        self.lines.append(msg)

    def measure_folder(self, folder):
        rows = list(csv.DictReader(open(os.path.join(folder, "labels.csv"))))
        meta = {}
        if os.path.exists(os.path.join(folder, "meta.csv")):
            meta = {r["file"]: r for r in csv.DictReader(open(os.path.join(folder, "meta.csv")))}
        enrol = [r["file"] for r in rows if r["label"] == "enrol"]
        name = os.path.basename(os.path.normpath(folder))
        models = self.models
        if enrol:
            takes = [wavio.read(os.path.join(folder, f)) for f in enrol]
            refused, verdicts = self.enroll_as_kwd(name, takes, [meta.get(f, {}).get("condition", "") for f in enrol])
            if name.startswith("wrong"):
                self.results["wrong"][name] = refused
                return
            family = meta.get(enrol[0], {}).get("family", "")
            self.results["enrolments"][name] = {"refused": refused, "family": family, "takes": verdicts}
            if refused:
                self.results["users"][name] = {"refused": True, "family": family}
                return
            package = self.last_package
            model, acoustic, znorm, threshold = package, None, None, models["user_threshold"]
            if name.startswith("user"):
                self.user_models[name] = package  # heard over the recorded speech too
        else:
            model, acoustic, znorm = models["keyphrase"], models["acoustic"], models["znorm"]
            threshold = models["predefined_threshold"]
        refractory = refractory_frames(model)
        os.makedirs(os.path.join(self.out_dir, name), exist_ok=True)
        det_rows, file_rows = [], []
        for r in rows:
            if r["label"] == "enrol":
                continue
            x = wavio.read(os.path.join(folder, r["file"]))
            scores, seconds = self.engine.scores(acoustic, znorm, model, x, models["constraints"])
            found = detections(scores, threshold, refractory)
            det_rows += [(r["file"], f"{t:.2f}") for t in found]
            m = meta.get(r["file"], {})
            fr = {"file": r["file"], "label": r["label"], "audio_s": len(x) / 16000, "processing_s": seconds,
                  "detections": len(found), "times": found, "peak": float(np.max(scores)) if len(scores) else -99.0,
                  "verified": verified(scores, threshold), "kind": m.get("kind", r["label"]),
                  "condition": m.get("condition", ""), "family": m.get("family", "")}
            if r["label"] == "stream":
                fr["counts"] = [len(detections(scores, t, refractory)) for t in CURVE_THRESHOLDS]
            file_rows.append(fr)
        with open(os.path.join(self.out_dir, name, "detections.csv"), "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["file", "time_s"])
            w.writerows(det_rows)
        with open(os.path.join(self.out_dir, name, "files.csv"), "w", newline="") as f:
            w = csv.writer(f)
            w.writerow(["file", "label", "audio_s", "processing_s", "detections", "peak", "verified"])
            for fr in file_rows:
                w.writerow([fr["file"], fr["label"], f'{fr["audio_s"]:.3f}', f'{fr["processing_s"]:.5f}',
                            fr["detections"], f'{fr["peak"]:.3f}', int(fr["verified"])])
        self.summarise(name, folder, file_rows, threshold, bool(enrol))
        if enrol and name in self.results["users"]:
            self.results["users"][name]["family"] = family

    def summarise(self, name, folder, file_rows, threshold, user):
        audio = sum(fr["audio_s"] for fr in file_rows)
        cpu = sum(fr["processing_s"] for fr in file_rows)
        self.log(f"{name}: threshold {threshold:.2f}, {len(file_rows)} files, {audio:.0f} s of audio, "
                 f"real-time factor {cpu / max(audio, 1e-9):.5f} ({audio / max(cpu, 1e-9):.0f}x)")
        streams = [fr for fr in file_rows if fr["label"] == "stream"]
        if streams:
            self.summarise_streams(name, folder, streams)
        files = [fr for fr in file_rows if fr["label"] != "stream"]
        if not files:
            return
        fired = lambda rows: [fr["detections"] > 0 for fr in rows]  # noqa: E731
        res = {}
        pos = [fr for fr in files if fr["kind"] == "pos"]
        by_cond = {}
        for fr in pos:
            by_cond.setdefault(fr["condition"], []).append(fr["detections"] > 0)
        res["conditions"] = {c: pct(v) for c, v in sorted(by_cond.items())}
        res["detected"] = pct(fired(pos))
        self.log(f"  detected: {res['detected']:.1f}% of {len(pos)}")
        if len(by_cond) > 1:
            self.log("    " + ", ".join(f"{c} {v:.0f}%" for c, v in res["conditions"].items()))
        families = sorted({fr["family"] for fr in pos if fr["family"]})
        if len(families) > 1:
            res["families_clean"] = {f: pct(fired([fr for fr in pos if fr["family"] == f
                                                   and fr["condition"] == "clean"])) for f in families}
            res["families_all"] = {f: pct(fired([fr for fr in pos if fr["family"] == f])) for f in families}
            res["families_10dB"] = {f: pct(fired([fr for fr in pos if fr["family"] == f
                                                  and fr["condition"].endswith("-10dB")])) for f in families}
            self.log("    per family, clean: " + ", ".join(f"{f} {v:.0f}%" for f, v in res["families_clean"].items()))
            self.log("    per family, 10 dB: " + ", ".join(f"{f} {v:.0f}%" for f, v in res["families_10dB"].items()))
            self.log("    per family, all conditions: "
                     + ", ".join(f"{f} {v:.0f}%" for f, v in res["families_all"].items()))
            # Each family in each condition: a held-out family must hold in every noise and channel.
            conditions = sorted({fr["condition"] for fr in pos})
            res["families_conditions"] = {f: {c: pct(fired([fr for fr in pos if fr["family"] == f
                                                            and fr["condition"] == c])) for c in conditions}
                                          for f in families}
            for f in families:
                self.log(f"    {f}: " + ", ".join(f"{c} {v:.0f}%" for c, v in res["families_conditions"][f].items()))
        levels = {c: v for c, v in res["conditions"].items() if c.startswith("level-") or c in ("silence-padded",)}
        if levels:
            spread = max(levels.values()) - min(levels.values())
            res["level_spread"] = spread
            self.log(f"    levels and silence: spread {spread:.1f} points")
        groups = {"near": "near misses firing", "neg": "unrelated speech firing", "other-voice": "other voices firing"}
        res["negatives"] = {}
        for kind, label in groups.items():
            rows = [fr for fr in files if fr["kind"] == kind and (kind != "neg" or fr["family"] != "recorded")]
            if rows:
                res["negatives"][kind] = pct(fired(rows))
                self.log(f"  {label}: {res['negatives'][kind]:.1f}% of {len(rows)}")
        rec = [fr for fr in files if fr["kind"] == "neg" and fr["family"] == "recorded"]
        if rec:
            res["negatives"]["recorded"] = pct(fired(rec))
            self.log(f"  recorded speech firing: {res['negatives']['recorded']:.1f}% of {len(rec)}")
        negs = [fr for fr in files if fr["kind"] not in ("pos", "other-voice")]
        if negs:
            res["all_negatives"] = pct(fired(negs))
            self.log(f"  all negative files firing: {res['all_negatives']:.1f}% of {len(negs)}")
        detected = [fr for fr in pos if fr["detections"] > 0]
        if detected:
            unverified = [fr["file"] for fr in detected if not fr["verified"]]
            res["unverified"] = len(unverified)
            self.log(f"  detected positives the adapter would not verify: {len(unverified)} of {len(detected)}"
                     + (f" (e.g. {unverified[0]})" if unverified else ""))
        res["rtf"] = sum(fr["processing_s"] for fr in files) / max(sum(fr["audio_s"] for fr in files), 1e-9)
        (self.results["users"] if user else self.results["predefined"])[name] = res
        if not user:
            self.curves[name] = {
                "groups": {g: np.array([fr["peak"] for fr in rows]) for g, rows in self.curve_groups(pos).items()},
                "negatives": np.array([fr["peak"] for fr in negs]),
            }

    def measure_users_on_speech(self, folder):
        """False alarms per hour of each user model over recorded speech without the phrase."""
        rows = [r for r in csv.DictReader(open(os.path.join(folder, "labels.csv"))) if r["label"] == "stream"]
        if not self.user_models or not rows:
            return
        threshold = self.models["user_threshold"]
        audio = [wavio.read(os.path.join(folder, r["file"])) for r in rows]
        hours = sum(len(x) for x in audio) / 16000 / 3600
        per_user = {}
        for name, package in self.user_models.items():
            refractory = refractory_frames(package)
            alarms = 0
            for x in audio:
                scores, _ = self.engine.scores(None, None, package, x, self.models["constraints"])
                alarms += len(detections(scores, threshold, refractory))
            per_user[name] = alarms / hours
            self.results["users"][name]["speech_per_hour"] = per_user[name]
        total = np.mean(list(per_user.values()))
        self.results["user_speech_per_hour"] = total
        self.log(f"user models on {hours * 60:.0f} min of recorded speech: {total:.2f} false alarms per hour "
                 f"on average (" + ", ".join(f"{n} {v:.2f}" for n, v in per_user.items()) + ")")

    @staticmethod
    def curve_groups(pos):
        groups = {"clean, every family": [fr for fr in pos if fr["condition"] == "clean"],
                  "10 dB (white, pink, babble)": [fr for fr in pos if fr["condition"].endswith("-10dB")],
                  "held-out channels": [fr for fr in pos if fr["condition"].startswith("channel-")],
                  "levels -40 to -3 dBFS": [fr for fr in pos if fr["condition"].startswith("level-")]}
        gnu = [fr for fr in pos if fr["family"] == "gnuspeech"]
        if gnu:
            groups["gnuspeech (held-out family)"] = gnu
        return {g: v for g, v in groups.items() if v}

    def summarise_streams(self, name, folder, streams):
        ends_all = [float(r["phrase_end_s"]) for r in csv.DictReader(open(os.path.join(folder, "phrases.csv")))]
        found_total, false_total, other_s = 0, 0, 0.0
        counts = np.zeros(len(CURVE_THRESHOLDS))
        for fr in streams:
            ends = ends_all if len(streams) == 1 else []
            hit, false = set(), 0
            for t in fr["times"]:
                near = [i for i, e in enumerate(ends) if e - 0.5 <= t <= e + 1.5]
                if near:
                    hit.add(near[0])
                else:
                    false += 1
            found_total += len(hit)
            false_total += false
            other_s += max(1e-9, fr["audio_s"] - 2.0 * len(ends))
            if not ends:
                counts += np.array(fr["counts"])
        per_hour = false_total / (other_s / 3600)
        self.results["streams"][name] = {"phrases": len(ends_all), "found": found_total, "false_alarms": false_total,
                                         "hours": other_s / 3600, "per_hour": per_hour}
        if ends_all:
            self.log(f"  phrases found {found_total}/{len(ends_all)}, false alarms {false_total} "
                     f"({per_hour:.1f} per hour of other speech)")
        else:
            self.log(f"  {len(streams)} streams, {other_s / 60:.0f} min: false alarms {false_total} "
                     f"({per_hour:.2f} per hour)")
            self.curves.setdefault("streams", {})[name] = (counts / (other_s / 3600)).tolist()

    def draw(self, path):
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        pre = self.curves.get("predefined")
        if not pre:
            return
        panels = 2 if self.curves.get("streams") else 1
        fig, axes = plt.subplots(1, panels, figsize=(6.5 * panels, 4.6))
        axes = np.atleast_1d(axes)
        thr = self.models["predefined_threshold"]
        neg = pre["negatives"]
        fa = np.array([np.mean(neg >= t) * 100 for t in CURVE_THRESHOLDS])
        ax = axes[0]
        for g, peaks in pre["groups"].items():
            det = np.array([np.mean(peaks >= t) * 100 for t in CURVE_THRESHOLDS])
            line, = ax.plot(fa, det, marker=".", label=g)
            ax.plot([np.mean(neg >= thr) * 100], [np.mean(peaks >= thr) * 100], "o", color=line.get_color(), ms=9,
                    mfc="none")
        ax.set_xscale("symlog", linthresh=1)
        ax.set_xlim(0, 100)
        ax.set_ylim(0, 101)
        ax.set_xlabel("negative files firing (%), near misses and recorded speech included")
        ax.set_ylabel("positives detected (%)")
        ax.set_title(f"Predefined model, held-out set (circles: threshold {thr:.2f})")
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=8, loc="lower right")
        if panels == 2:
            ax = axes[1]
            per_hour = np.sum([np.array(v) for v in self.curves["streams"].values()], axis=0)
            for g, peaks in pre["groups"].items():
                det = np.array([np.mean(peaks >= t) * 100 for t in CURVE_THRESHOLDS])
                ax.plot(per_hour, det, marker=".", label=g)
            ax.axvline(0.5, color="grey", ls="--", lw=1)
            ax.set_xscale("symlog", linthresh=0.1)
            ax.set_xlim(0, max(1.0, float(np.max(per_hour))))
            ax.set_ylim(0, 101)
            ax.set_xlabel("false alarms per hour of recorded human speech")
            ax.set_ylabel("positives detected (%)")
            ax.set_title("Detection against false alarms on real speech")
            ax.grid(True, alpha=0.3)
        fig.tight_layout()
        fig.savefig(path, dpi=110)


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
    models["quality_threshold"] = read_quality_threshold(a.pack, name)
    os.makedirs(a.out, exist_ok=True)
    report = Report(kwov_engine.Engine(a.library), models, a.out)
    folders = find_csvs(a.set)
    for folder in folders:
        report.measure_folder(folder)
    for folder in folders:
        if os.path.basename(os.path.normpath(folder)) == "speech":
            report.measure_users_on_speech(folder)
    summarise_users(report)
    with open(os.path.join(a.out, "summary.txt"), "w") as f:
        f.write("\n".join(report.lines) + "\n")
    with open(os.path.join(a.out, "results.json"), "w") as f:
        json.dump(report.results, f, indent=1)
    report.draw(os.path.join(a.out, "curves.png"))


def summarise_users(report):
    users = report.results["users"]
    enrolments = report.results["enrolments"]
    if enrolments:
        refused = [n for n, v in enrolments.items() if v["refused"]]
        takes = [t for v in enrolments.values() for t in v["takes"]]
        report.results["honest_refusal_rate"] = pct([v["refused"] for v in enrolments.values()])
        report.log(f"honest enrolments refused: {len(refused)} of {len(enrolments)} voices "
                   f"({report.results['honest_refusal_rate']:.1f}%)" + (f": {', '.join(refused)}" if refused else ""))
        failed = [t for t in takes if not t["passed"]]
        report.log(f"  takes refused by verification: {len(failed)} of {len(takes)}"
                   + ("".join(f"\n    {t['condition']}: {t['reason']}" for t in failed[:12])))
        by_family = {}
        for v in enrolments.values():
            by_family.setdefault(v["family"], []).append(v["refused"])
        report.log("  refused per family: " + ", ".join(f"{f} {sum(r)} of {len(r)}" for f, r in sorted(by_family.items())))
    if users:
        made = {k: v for k, v in users.items() if not v.get("refused")}
        report.log(f"user models: {len(made)} of {len(users)} enrolled")
        if made:
            conditions = sorted({c for v in made.values() for c in v["conditions"]})
            table = {c: float(np.nanmean([v["conditions"].get(c, float("nan")) for v in made.values()]))
                     for c in conditions}
            report.results["user_conditions"] = table
            report.log("  own takes detected: " + ", ".join(f"{c} {table[c]:.1f}%" for c in conditions))
            families = sorted({v.get("family", "") for v in made.values()})
            for f in families:
                rows = [v for v in made.values() if v.get("family", "") == f]
                report.log(f"  {f}: " + ", ".join(
                    f"{c} {np.nanmean([v['conditions'].get(c, float('nan')) for v in rows]):.0f}%" for c in conditions))
            clean = [v["conditions"].get("clean", float("nan")) for v in made.values()]
            noisy = [np.mean([v["conditions"][c] for c in v["conditions"] if c.endswith("-10dB")]) for v in made.values()]
            near = [v["negatives"].get("near", float("nan")) for v in made.values()]
            other = [v["negatives"].get("other-voice", float("nan")) for v in made.values()]
            report.log(f"  clean takes {np.nanmean(clean):.1f}%, 10 dB {np.nanmean(noisy):.1f}%, own near misses "
                       f"firing {np.nanmean(near):.1f}%, other voices saying the phrase firing {np.nanmean(other):.1f}%")
    wrong = report.results["wrong"]
    if wrong:
        report.log(f"wrong-phrase and sound-alike enrolments refused: {sum(wrong.values())} of {len(wrong)}")


if __name__ == "__main__":
    main()
