#!/usr/bin/python3
"""Makes a language pack: synthesis, features, training, calibration, model files.

    /usr/bin/python3 tools/pack-generator/generate.py --out packs/en-US

Run it from the repository root; see README.md beside this file.
"""

import argparse
import json
import os
import random
import sys
import time

import numpy as np
import torch

sys.dont_write_bytecode = True  # keeps the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import calibrate  # noqa: E402
import dataset  # noqa: E402
import embedding  # noqa: E402
import embedding_head  # noqa: E402
import kwov_engine  # noqa: E402
import languages  # noqa: E402
import evalset  # noqa: E402
import features  # noqa: E402
import images  # noqa: E402
import model as net  # noqa: E402
import asr  # noqa: E402
import neural  # noqa: E402
import noise  # noqa: E402
import rooms  # noqa: E402
import pack  # noqa: E402
import recorded  # noqa: E402
import train  # noqa: E402

THRESHOLDS = [round(0.25 * i, 2) for i in range(-4, 41)]
IMPOSTOR_SEGMENTS = 40
HEAD_EPOCHS = 8
# The keyphrase's score with the second stage is the sum of two z-scores.
SECOND_STAGE_THRESHOLDS = [round(0.25 * i, 2) for i in range(-4, 61)]
# The second stage runs from this detector z-score on (about a tenth of unrelated utterances
# reach it at their peak: its cost); below it, it adds CLOSED_SCORE, so that nothing fires there.
SECOND_STAGE_GATE = 1.5
CLOSED_SCORE = -4.0
SEGMENT_FRAMES = 150
# Clips of each other language's phrase, and as many of its speech, among the head's negatives.
FOREIGN_HEAD_CLIPS = 600


def _dilations(text):
    try:
        return [int(d) for d in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a list of whole numbers: {text!r}") from None


def usable_cpus():
    """The CPUs this process may run on, which a container or taskset may make fewer than the machine's."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def network_shape(a):
    """model.Detector's shape arguments from the options."""
    return {"width": a.width, "trunk_dilations": tuple(a.trunk_dilations), "head_dilation": a.head_dilation}


def shape_suffix(shape):
    """Part of the work folder's name: empty for the default shape (earlier work folders stay
    valid), else the shape, so that no run reuses the weights of another shape."""
    if shape == {"width": net.WIDTH, "trunk_dilations": net.TRUNK_DILATIONS, "head_dilation": net.HEAD_DILATION}:
        return ""
    return f"-w{shape['width']}-t{'.'.join(map(str, shape['trunk_dilations']))}-h{shape['head_dilation']}"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", default=None, help="folder of the pack (created; default: packs/<language tag>)")
    p.add_argument("--phrase", default=None, help="the key phrase (default: the language's own)")
    p.add_argument("--lang", type=int, default=1033,
                   help="language identifier of the pack; it chooses the voices and texts (1033, 1031)")
    p.add_argument("--name", default=None, help="file name prefix (default: the folder's name)")
    p.add_argument("--tools", default="/tmp/gen-build",
                   help="folder with kwov-features, kwov-run, kwov-pack, kwov-evidence and libKovraWovSDK.so")
    p.add_argument("--work", default="/tmp/kwov-pack-work", help="scratch folder (audio, features, caches)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--epochs", type=int, default=12)
    p.add_argument("--width", type=int, default=net.WIDTH, help="channels of the detector network")
    p.add_argument("--trunk-dilations", type=_dilations, default=list(net.TRUNK_DILATIONS),
                   help="dilation of each trunk layer, the first included (default 1,2,4,8,16)")
    p.add_argument("--head-dilation", type=int, default=net.HEAD_DILATION, help="dilation of the head's convolution")
    p.add_argument("--scale", type=float, default=1.0, help="multiplies the number of training clips")
    p.add_argument("--workers", type=int, default=min(6, usable_cpus()), help="synthesis and tool processes")
    p.add_argument("--threads", type=int, default=min(6, usable_cpus()), help="training threads")
    p.add_argument("--voices-dir", default=None,
                   help="folder with neural voice models (<name>.onnx and .onnx.json); others come from the hub")
    p.add_argument("--check-speech", choices=["all", "held", "texts", "off"], default="off",
                   help="what the speech recogniser checks: near-miss texts (texts), those and every calibration "
                        "clip (held), those and every training clip too (all; about a second per clip)")
    p.add_argument("--max-false-accepts", type=float, default=0.015,
                   help="largest share of held-out negative files that may fire at the predefined threshold")
    p.add_argument("--max-user-false-accepts", type=float, default=0.015,
                   help="the same for user models, on each user voice's negatives")
    p.add_argument("--reuse-detector", action="store_true",
                   help="load the trained weights of an earlier run with the same settings instead of training")
    p.add_argument("--second-stage", action="store_true",
                   help="add the speech embedding and its head to the keyphrase model (about 0.9 MB more)")
    p.add_argument("--directory", default=None,
                   help="\"directory\" attribute of the configuration (default: \".\", the configuration's own folder)")
    a = p.parse_args()
    try:
        net.check_shape(a.width, a.trunk_dilations, a.head_dilation)
    except ValueError as e:
        p.error(str(e))
    lang = languages.get(a.lang)
    a.phrase = a.phrase or lang.phrase
    a.out = a.out or f"packs/{lang.tag}"
    return a, lang


def choose_threshold(a, tool, model_args, val_clips, thresholds, which, log):
    """kwov-run over the calibration clips, their table, and the lowest threshold at which at most
    --max-false-accepts of the negative files fire; returns the runs and the threshold."""
    val_runs = calibrate.summaries(tool["kwov-run"], model_args, [c["path"] for c in val_clips], a.workers)
    rows = calibrate.table([r[1] for r in val_runs], [c["kind"] for c in val_clips],
                           [c["condition"] for c in val_clips], thresholds)
    log(f"predefined model{which or ' on held-out voices'}: detection per condition and share of negative files firing")
    calibrate.print_table(rows, log)
    thr, det, fa = calibrate.choose(rows, a.max_false_accepts)
    log(f"predefined threshold{which} {thr:.2f}: detection {det['all'] * 100:.1f}% (clean "
        f"{det.get('clean', float('nan')) * 100:.1f}%), negative files firing {fa * 100:.2f}%")
    return val_runs, thr


def second_stage(a, lang, cache, work, train_clips, imp_clips, stage, log):
    """The speech embedding and a head trained on the training clips' embeddings, with the head's
    statistics over the impostor utterances: the keyphrase model's SEMB and SSTG chunks."""
    foreign = languages.foreign_clips(lang, FOREIGN_HEAD_CLIPS, a.seed + 300)
    stage(f"synthesising {len(foreign)} clips of the other languages for the head")
    train_clips = list(train_clips) + dataset.render_all(cache, os.path.join(work, "foreign"), foreign, a.workers)
    stage("speech embeddings of the training and impostor clips")
    store = os.path.join(cache, "embeddings")
    train_e = embedding.embeddings_of(store, [c["path"] for c in train_clips], a.workers)
    imp_e = embedding.embeddings_of(store, [c["path"] for c in imp_clips], a.workers)
    stage(f"second stage: head over {embedding_head.WINDOW} embeddings, {HEAD_EPOCHS} epochs")
    torch.set_num_threads(a.threads)
    head = embedding_head.train_mined(train_clips, train_e, HEAD_EPOCHS, a.seed, log=stage)
    peaks = embedding_head.peaks(head, [e for e, c in zip(imp_e, imp_clips) if c["kind"] == "neg"])
    mu, sigma = calibrate.impostor_statistics(peaks)
    log(f"second stage: head peak logit over {len(peaks)} unrelated utterances: mean {mu:.3f}, deviation {sigma:.3f}")
    return [images.speech_embedding(embedding.Embedding()), images.second_stage(head, mu, sigma, SECOND_STAGE_GATE,
                                                                               CLOSED_SCORE)]


def main():
    a, lang = parse_args()
    t_start = time.time()
    random.seed(a.seed)
    np.random.seed(a.seed)
    torch.manual_seed(a.seed)
    torch.set_num_threads(a.threads)
    name = a.name or os.path.basename(os.path.normpath(a.out))
    tool = {t: os.path.join(a.tools, t) for t in ("kwov-features", "kwov-run", "kwov-pack", "kwov-evidence")}
    library = os.path.join(a.tools, "libKovraWovSDK.so")
    shape = network_shape(a)
    work = os.path.join(a.work, f"{a.lang}-{a.phrase.replace(' ', '_')}-s{a.seed}{shape_suffix(shape)}")
    cache = os.path.join(a.work, "synth-cache")
    os.makedirs(work, exist_ok=True)
    report = []

    def log(msg=""):
        print(msg, flush=True)
        report.append(msg)

    def stage(msg):
        log(f"[{time.time() - t_start:6.0f} s] {msg}")

    os.makedirs(cache, exist_ok=True)
    neural.VOICES_DIR = a.voices_dir
    stage("simulated rooms and recorded noise of training and calibration")
    for group in ("train", "calibration"):
        rooms.prepare(cache, group, a.workers)
        noise.prepare(cache, group, a.workers)
    train_voices, held_voices, report_voices = lang.split_distinct(cache, a.workers, log)
    near_train, near_held = lang.near_misses(a.phrase)
    language = lang.tag.split("-")[0]
    if a.check_speech != "off":
        # A near miss the recogniser hears as the phrase, said by the training voices, is none.
        panel = [v for v in train_voices if v[0] == "piper"][:1] + [v for v in train_voices if v[0] == "espeak"][:1] \
            + [v for v in train_voices if v[0] == "flite"][:1]
        near_train = asr.filter_texts(cache, near_train, a.phrase, panel, language, a.workers, a.threads, log)
        near_held = asr.filter_texts(cache, near_held, a.phrase, panel, language, a.workers, a.threads, log)
    log(f"near misses for training: {', '.join(near_train)}")
    log(f"near misses held out: {', '.join(near_held)}")
    rec_train, rec_calib, _ = lang.recorded_sources(a.phrase)
    recorded.prepare(cache, [p for _, p in rec_train + rec_calib], a.workers)
    # The other languages' phrases and speech, where the language names them.
    extra_train = languages.foreign_speech(lang, 0, 400, a.seed)
    extra_held = languages.foreign_speech(lang, 1, 100, a.seed)
    extra_share = 0.1 if extra_train else 0.0
    user_voices = lang.user_voices
    stage(f"phrase {a.phrase!r}, language {a.lang}: {len(train_voices)} training voices, "
          f"{len(held_voices)} calibration voices ({len(set(report_voices) - set(held_voices))} more only for the "
          f"report); recorded speech: {len(rec_train)} training files, {len(rec_calib)} calibration files")

    n = int(3000 * a.scale)
    train_plan = dataset.plan_clips(a.phrase, train_voices, n, n, n, a.seed, "train", near_train, rec_train, n // 2,
                                    texts=lang.texts, extras=extra_train, extra_share=extra_share)
    val_plan = evalset.plan_grid(a.phrase, held_voices, a.seed + 100, "val", 12, near_train + near_held,
                                 evalset.CALIBRATION, rec_calib, texts=lang.texts, extras=extra_held,
                                 extra_share=extra_share)
    imp_plan = evalset.plan_impostors(a.phrase, held_voices, a.seed + 200, "imp", 40, near_train + near_held,
                                      rec_calib, texts=lang.texts, extras=extra_held, extra_share=extra_share)
    if a.check_speech in ("all", "held"):
        stage(f"speech recogniser ({asr.MODEL}) on the synthesised phrases and near misses")
        if a.check_speech == "all":
            train_plan = asr.filter_plans(cache, train_plan, a.phrase, language, a.workers, a.threads, log, "training")
        val_plan = asr.filter_plans(cache, val_plan, a.phrase, language, a.workers, a.threads, log, "calibration")
    stage(f"synthesising {len(train_plan)} training, {len(val_plan)} held-out and {len(imp_plan)} impostor clips")
    train_clips = dataset.render_all(cache, os.path.join(work, "train"), train_plan, a.workers)
    val_clips = evalset.render(cache, os.path.join(work, "val"), val_plan, a.workers)
    imp_clips = evalset.render(cache, os.path.join(work, "imp"), imp_plan, a.workers)
    hours = sum(c["samples"] for c in train_clips) / 16000 / 3600
    stage(f"training audio: {hours:.2f} h")

    # The front end's constants do not depend on training: an image with an untrained trunk
    # fixes them for kwov-features exactly as the shipped acoustic model will.
    torch.manual_seed(a.seed)
    front = os.path.join(work, "frontend-acoustic.bin")
    with open(front, "wb") as f:
        f.write(images.acoustic_model(net.Detector(**shape)))
    stage("features through kwov-features")
    train_feats = features.compute(tool["kwov-features"], [c["path"] for c in train_clips],
                                   os.path.join(work, "feat-train"), front, a.workers)
    val_feats = features.compute(tool["kwov-features"], [c["path"] for c in val_clips],
                                 os.path.join(work, "feat-val"), front, a.workers)
    imp_feats = features.compute(tool["kwov-features"], [c["path"] for c in imp_clips],
                                 os.path.join(work, "feat-imp"), front, a.workers)

    weights = os.path.join(work, "detector.pt")
    if a.reuse_detector and os.path.exists(weights):
        stage(f"reusing the trained weights in {weights}")
        detector = net.Detector(**shape)
        detector.load_state_dict(torch.load(weights))
        detector.eval()
    else:
        stage(f"training {a.epochs} epochs on {len(train_clips)} clips: width {a.width}, trunk dilations "
              f"{','.join(map(str, a.trunk_dilations))}, head dilation {a.head_dilation}, receptive field "
              f"{net.receptive_field(a.trunk_dilations, a.head_dilation)} frames")
        detector = train.train(train_clips, train_feats, val_clips, val_feats, a.epochs, a.seed, log=stage,
                               shape=shape)
        torch.save(detector.state_dict(), weights)

    os.makedirs(a.out, exist_ok=True)
    files = pack.file_names(name)
    out = {k: os.path.join(a.out, v) for k, v in files.items()}
    with open(out["acoustic"], "wb") as f:
        f.write(images.acoustic_model(detector))
    with open(out["keyphrase"], "wb") as f:
        f.write(images.keyphrase_model(detector, a.phrase))

    # Impostor statistics: peak logit of each held-out unrelated utterance, by the engine.
    stage("impostor statistics through kwov-run")
    provisional = os.path.join(work, "znorm-provisional.bin")
    with open(provisional, "wb") as f:
        f.write(images.znorm_population(detector, 0.0, 1.0, 1, [imp_feats[0][:10]]))
    imp_runs = calibrate.summaries(tool["kwov-run"], ["--acoustic", out["acoustic"], "--znorm", provisional,
                                                      "--keyphrase", out["keyphrase"]],
                                   [c["path"] for c in imp_clips], a.workers)
    neg_peaks = [r[0] for r, c in zip(imp_runs, imp_clips) if c["kind"] == "neg"]
    mu, sigma = calibrate.impostor_statistics(neg_peaks)
    near_peaks = [r[0] for r, c in zip(imp_runs, imp_clips) if c["kind"] == "near"]
    log(f"impostor peak logit over {len(neg_peaks)} unrelated utterances: mean {mu:.3f}, deviation {sigma:.3f}"
        f" (near misses: mean {np.mean(near_peaks):.3f})")
    segments = pack.impostor_segments(imp_clips, imp_feats, imp_runs, IMPOSTOR_SEGMENTS, SEGMENT_FRAMES)
    with open(out["znorm"], "wb") as f:
        f.write(images.znorm_population(detector, mu, sigma, len(neg_peaks), segments))

    stage(f"held-out measurement through kwov-run ({len(val_clips)} files)")
    model_args = ["--acoustic", out["acoustic"], "--znorm", out["znorm"], "--keyphrase", out["keyphrase"]]
    val_runs, pre_thr = choose_threshold(a, tool, model_args, val_clips, THRESHOLDS, "", log)
    # Enrolment takes must carry the phrase: the check sits below the predefined threshold, low
    # enough for nearly every clean take of the calibration voices.
    clean_peaks = [r[1] for r, c in zip(val_runs, val_clips) if c["kind"] == "pos" and c["condition"] == "clean"]
    enroll_min = round(float(min(pre_thr - 0.5, np.quantile(clean_peaks, 0.03))), 2)
    unrelated = [r[1] for r, c in zip(val_runs, val_clips) if c["kind"] == "neg" and c["condition"] == "clean"]
    log(f"enrolment phrase check {enroll_min:.2f}: refuses {np.mean(np.array(clean_peaks) < enroll_min) * 100:.1f}% "
        f"of clean positives and {np.mean(np.array(unrelated) < enroll_min) * 100:.1f}% of unrelated utterances")
    with open(out["znorm"], "wb") as f:
        f.write(images.znorm_population(detector, mu, sigma, len(neg_peaks), segments, {"enrollMinScore": enroll_min}))
    if a.second_stage:
        # The enrolment check above reads the detector alone, as enrolment does; the threshold
        # is chosen again on what the keyphrase scores with the second stage.
        second = second_stage(a, lang, cache, work, train_clips, imp_clips, stage, log)
        with open(out["keyphrase"], "wb") as f:
            f.write(images.keyphrase_model(detector, a.phrase, second=second))
        stage(f"held-out measurement with the second stage ({len(val_clips)} files)")
        val_runs, pre_thr = choose_threshold(a, tool, model_args, val_clips, SECOND_STAGE_THRESHOLDS,
                                             " with the second stage", log)
    stage("impostor evidence through kwov-evidence")
    pack.store_impostor_evidence(tool["kwov-evidence"], out)
    by_cond = {}
    for r, c in zip(val_runs, val_clips):
        if c["kind"] == "pos":
            by_cond.setdefault(c["condition"], []).append(r[1] >= pre_thr)
    log("  per condition: " + ", ".join(f"{k} {np.mean(v) * 100:.0f}%" for k, v in sorted(by_cond.items())))

    stage("quality (SNR estimate) per condition through kwov-run")
    quality = pack.measure_quality(tool["kwov-run"], model_args, val_clips, log)

    with open(out["constraints"], "w") as f:
        f.write(pack.CONSTRAINTS + "\n")
    stage("fwBlob through kwov-pack")
    pack.run_packer(tool["kwov-pack"], out, pack.CONSTRAINTS)

    stage("user models: enrolment through the engine library, measurement through kwov-run")
    user_thr = pack.measure_users(kwov_engine.Engine(library), tool["kwov-run"], out, pack.CONSTRAINTS, a, cache, work,
                                  user_voices, near_train + near_held, THRESHOLDS, log, texts=lang.texts,
                                  babble_voice=lang.babble_voice)

    with open(out["predefined"], "w") as f:
        f.write(f"{pre_thr:.2f}\n")
    with open(out["user"], "w") as f:
        f.write(f"{user_thr:.2f}\n")
    directory = a.directory if a.directory is not None else "."
    pack.write_configuration(os.path.join(a.out, name + ".xml"), directory, out["constraints"], a.lang,
                             quality, files)
    total = sum(os.path.getsize(p) for p in out.values())
    log(f"pack files: {total} bytes in {len(out) + 1} files")
    stage("done")
    with open(os.path.join(work, "measurements.txt"), "w") as f:
        f.write("\n".join(report) + "\n")
    with open(os.path.join(work, "settings.json"), "w") as f:
        json.dump(vars(a), f, indent=1)


if __name__ == "__main__":
    main()
