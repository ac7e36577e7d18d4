#!/usr/bin/python3
"""Writes the labelled held-out evaluation set for the accuracy report.

    /usr/bin/python3 tools/pack-generator/make_eval_set.py --out /tmp/kwov-eval

Only report voices, channels and recordings speak in it: nothing the generator trains or
calibrates on (voices.py, augment.HELD_OUT_CHANNELS, recorded.py). Layout of --out:
  predefined/labels.csv   file,label (pos or neg) for the predefined model
  predefined/meta.csv     file,label,kind,condition,voice,family (kind: pos, near, neg)
  user-N/labels.csv       file,label with three enrol rows, then that voice's pos and neg files
                          (kind other-voice: other voices saying the phrase)
  user-N/meta.csv         as above
  wrong-N/labels.csv      three enrol rows of another phrase or a sound-alike: the engine must refuse them
  enrol-N/labels.csv      three honest enrol rows (speeds 0.7x-1.4x, -40 to -3 dBFS, one take at 20 dB
                          SNR) of one report voice, whose enrolment must succeed (refusal rate), and
                          fewer takes and negatives of that voice than a user-N folder has
  stream/stream.wav       minutes of other speech with the phrase now and then
  stream/labels.csv       stream.wav,stream; stream/phrases.csv: end time (s) of each phrase
  speech/labels.csv       recorded human speech, streams without the phrase (false alarms per hour)
  cross/labels.csv        (--cross) the other languages' phrases and speech, all neg, by their held-out voices
Files are 16 kHz mono 16-bit WAV; paths in the CSVs are relative to the CSV's folder.
"""

import argparse
import csv
import os
import random
import sys

import numpy as np

sys.dont_write_bytecode = True  # keeps the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import augment  # noqa: E402
import corpus  # noqa: E402
import evalset  # noqa: E402
import languages  # noqa: E402
import neural  # noqa: E402
import noise  # noqa: E402
import rooms  # noqa: E402
import recorded  # noqa: E402
import synth  # noqa: E402
import wavio  # noqa: E402

# Enrolments of another phrase, which the engine must refuse.
WRONG_PHRASES = {1033: ["play some music", "what time is it", "turn on the lights", "good morning"],
                 1031: ["spiel etwas musik", "wie spät ist es", "mach das licht an", "guten morgen"]}
# Sound-alikes of the phrase, refused as well: what users try who misheard it.
SOUND_ALIKES = {1033: ["hey commuter", "okay computer", "hey travis", "a computer"],
                1031: ["hallo kommode", "halle computer", "hallo kumpel", "alle computer"]}


def honest_voices(report, count, seed):
    """count report voices for the refusal rate, every family as often as it can be."""
    rng = random.Random(seed)
    by_family = {}
    for v in report:
        by_family.setdefault(v[0], []).append(v)
    for voices in by_family.values():
        rng.shuffle(voices)
    chosen, round_ = [], 0
    while len(chosen) < count and any(round_ < len(v) for v in by_family.values()):
        for family in sorted(by_family):
            if round_ < len(by_family[family]) and len(chosen) < count:
                chosen.append(by_family[family][round_])
        round_ += 1
    return chosen


def write_csvs(folder, rows):
    with open(os.path.join(folder, "labels.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["file", "label"])
        for r in rows:
            w.writerow([r["file"], r["label"]])
    with open(os.path.join(folder, "meta.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["file", "label", "kind", "condition", "voice", "family"])
        for r in rows:
            w.writerow([r["file"], r["label"], r["kind"], r["condition"], r["voice"], r["voice"].split(":")[0]])


def rows_for(clips, plan=None):
    rows = []
    for i, c in enumerate(clips):
        role = plan[i].get("role") if plan else None
        label = "enrol" if role == "enrol" else ("pos" if c["kind"] == "pos" else "neg")
        rows.append({"file": os.path.basename(c["path"]), "label": label, "kind": c["kind"],
                     "condition": c["condition"], "voice": c["voice"]})
    return rows


def make_stream(cache, out_dir, phrase, held, seed, minutes, texts=corpus):
    """Unrelated sentences by several report voices with the phrase about every 25 s, pink noise at 20 dB."""
    rng = random.Random(seed)
    sentences = texts.unrelated_sentences(3000, seed, phrase.split())
    pieces, ends, pos, since = [np.zeros(8000)], [], 8000, 0.0
    target = minutes * 60 * synth.RATE
    while pos < target:
        engine, name = rng.choice(held)
        say_phrase = since > 20 and rng.random() < 0.3
        text = rng.choice(texts.phrase_variants(phrase)) if say_phrase else rng.choice(sentences)
        x = synth.trimmed(synth.synth(cache, engine, name, text, round(rng.uniform(0.9, 1.1), 3),
                                      int(rng.uniform(-150, 150)))).astype(np.float64)
        x *= 10 ** (rng.uniform(-6, 0) / 20) / (np.max(np.abs(x)) + 1e-9)
        pos += len(x)
        if say_phrase:
            ends.append(pos / synth.RATE)
            since = 0.0
        gap = np.zeros(int(rng.uniform(0.3, 1.2) * synth.RATE))
        pieces += [x, gap]
        pos += len(gap)
        since += (len(x) + len(gap)) / synth.RATE
    y = np.concatenate(pieces)
    nrng = np.random.default_rng(seed)
    y = augment.add_noise(y, augment.coloured_noise(nrng, len(y), "pink"), 20.0)
    y = augment.to_int16(y * (32767 * 0.3 / (np.max(np.abs(y)) + 1e-9)))
    os.makedirs(out_dir, exist_ok=True)
    wavio.write(os.path.join(out_dir, "stream.wav"), y)
    with open(os.path.join(out_dir, "labels.csv"), "w") as f:
        f.write("file,label\nstream.wav,stream\n")
    with open(os.path.join(out_dir, "phrases.csv"), "w") as f:
        f.write("phrase_end_s\n" + "".join(f"{t:.2f}\n" for t in ends))
    return len(y) / synth.RATE, len(ends)


def make_speech(cache, out_dir, files, seed, chunk_minutes=10.0):
    """The report's recordings back to back with short pauses, in streams of about chunk_minutes."""
    rng = random.Random(seed)
    files = list(files)
    rng.shuffle(files)
    os.makedirs(out_dir, exist_ok=True)
    names, pieces, total, n = [], [], 0, 0

    def write():
        nonlocal pieces, n
        name = f"speech-{len(names):02d}.wav"
        wavio.write(os.path.join(out_dir, name), augment.to_int16(np.concatenate(pieces)))
        names.append(name)
        pieces, n = [], 0

    for source, path in files:
        x = recorded.load(cache, path).astype(np.float64)
        pieces += [x, np.zeros(int(rng.uniform(0.2, 1.0) * synth.RATE))]
        n += len(x) + len(pieces[-1])
        total += len(x) + len(pieces[-1])
        if n >= chunk_minutes * 60 * synth.RATE:
            write()
    if pieces:
        write()
    with open(os.path.join(out_dir, "labels.csv"), "w") as f:
        f.write("file,label\n" + "".join(f"{name},stream\n" for name in names))
    with open(os.path.join(out_dir, "phrases.csv"), "w") as f:
        f.write("phrase_end_s\n")
    return total / synth.RATE


def make_cross(cache, folder, lang, seed, per_condition, workers):
    """The other languages' phrases (kind near) and speech (kind neg) by their held-out voices, in the
    conditions of the grid; all labelled neg, since this language's pack must not answer any."""
    clips = []
    for other in languages.others(lang):
        held = other.voice_groups()[2]
        plan = evalset.plan_grid(other.phrase, held, seed + 500 + other.id, f"cross-{other.tag}", per_condition // 2,
                                 [other.phrase], evalset.REPORT, texts=other.texts, group="report")
        # The other language's positives are its phrase: near misses here.
        for c in plan:
            if c["kind"] == "pos":
                c["kind"] = "near"
        clips += evalset.render(cache, folder, plan, workers)
    rows = rows_for(clips)
    for r in rows:
        r["label"] = "neg"
    write_csvs(folder, rows)
    return clips


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--out", required=True)
    p.add_argument("--lang", type=int, default=1033, help="language identifier: its voices and texts")
    p.add_argument("--phrase", default=None, help="default: the language's phrase")
    p.add_argument("--cross", action="store_true",
                   help="only the cross folder: the other languages' phrases and speech, to measure false alarms")
    p.add_argument("--seed", type=int, default=4242, help="differs from the generator's, so no clip repeats")
    p.add_argument("--per-condition", type=int, default=48, help="files of each kind per condition")
    p.add_argument("--stream-minutes", type=float, default=4.0)
    p.add_argument("--honest-enrolments", type=int, default=42,
                   help="report voices that enrol from three honest takes each, for the refusal rate")
    p.add_argument("--only-users", action="store_true",
                   help="only the user, wrong-phrase, honest-enrolment and recorded-speech folders")
    p.add_argument("--calibration", action="store_true",
                   help="the same user folders from calibration voices and recordings (implies --only-users): "
                        "what user-model choices are made on, never the report's")
    p.add_argument("--cache", default="/tmp/kwov-pack-work/synth-cache")
    p.add_argument("--workers", type=int, default=min(6, len(os.sched_getaffinity(0))))
    p.add_argument("--voices-dir", default=None, help="folder with neural voice models (else from the hub)")
    a = p.parse_args()
    lang = languages.get(a.lang)
    a.phrase = a.phrase or lang.phrase
    neural.VOICES_DIR = a.voices_dir
    rooms.prepare(a.cache, "report", a.workers)
    noise.prepare(a.cache, "report", a.workers)
    if a.cross:
        clips = make_cross(a.cache, os.path.join(a.out, "cross"), lang, a.seed, a.per_condition, a.workers)
        print(f"cross: {len(clips)} files in {os.path.join(a.out, 'cross')}")
        return
    _, calibration, report = lang.split_distinct(a.cache, a.workers)
    near_train, near_held = lang.near_misses(a.phrase)
    near = near_train + near_held
    _, rec_calibration, rec_report = lang.recorded_sources(a.phrase)
    user_voices = lang.eval_user_voices
    if a.calibration:
        a.only_users = True
        report, rec_report, user_voices = calibration, rec_calibration, lang.user_voices
        # Near misses the generator trains on: the held-out ones stay for the report.
        near = near_train
    recorded.prepare(a.cache, [p for _, p in rec_report], a.workers)
    extras = languages.foreign_speech(lang, 2, 100, a.seed)
    extra_share = 0.1 if extras else 0.0
    texts = {"texts": lang.texts}

    folder = os.path.join(a.out, "predefined")
    plan = [] if a.only_users else evalset.plan_grid(a.phrase, report, a.seed, "eval", a.per_condition, near, evalset.REPORT, rec_report,
                             balanced=True, extras=extras, extra_share=extra_share, group="report", **texts)
    if plan:
        clips = evalset.render(a.cache, folder, plan, a.workers)
        write_csvs(folder, rows_for(clips))
        print(f"predefined: {len(clips)} files in {folder}")

    for k, voice in enumerate(user_voices):
        folder = os.path.join(a.out, f"user-{k + 1}")
        others = [v for v in user_voices if v != voice]
        plan = evalset.plan_user(a.phrase, voice, a.seed + 10 + k, f"user{k + 1}", near, n_pos=10, n_neg=20,
                                 other_voices=others, babble_voice=lang.babble_voice, honest=True, **texts)
        clips = evalset.render(a.cache, folder, plan, a.workers)
        write_csvs(folder, rows_for(clips, plan))
        print(f"user {voice[0]}:{voice[1]}: {len(clips)} files in {folder}")

    for k, voice in enumerate(honest_voices(report, a.honest_enrolments, a.seed + 70)):
        folder = os.path.join(a.out, f"enrol-{k + 1:02d}")
        plan = evalset.plan_user(a.phrase, voice, a.seed + 1000 + k, f"enrol{k + 1}", near, n_pos=6, n_neg=8,
                                 babble_voice=lang.babble_voice, honest=True, **texts)
        clips = evalset.render(a.cache, folder, plan, a.workers)
        write_csvs(folder, rows_for(clips, plan))
    print(f"honest enrolments: {a.honest_enrolments} voices in {os.path.join(a.out, 'enrol-*')}")

    for k, text in enumerate(WRONG_PHRASES.get(a.lang, []) + SOUND_ALIKES.get(a.lang, [])):
        voice = user_voices[k % len(user_voices)]
        folder = os.path.join(a.out, f"wrong-{k + 1}")
        plan = evalset.plan_user(text, voice, a.seed + 50 + k, f"wrong{k + 1}", near, n_pos=0, n_neg=0,
                                 babble_voice=lang.babble_voice, **texts)
        clips = evalset.render(a.cache, folder, plan, a.workers)
        write_csvs(folder, rows_for(clips, plan))
        print(f"wrong-phrase enrolment {text!r} by {voice[0]}:{voice[1]} in {folder}")

    if a.only_users:
        seconds = make_speech(a.cache, os.path.join(a.out, "speech"), rec_report, a.seed + 98) if rec_report else 0
        print(f"recorded speech: {seconds / 60:.0f} min without the phrase")
        return
    seconds, phrases = make_stream(a.cache, os.path.join(a.out, "stream"), a.phrase, report, a.seed + 99,
                                   a.stream_minutes, **texts)
    print(f"stream: {seconds:.0f} s with the phrase {phrases} times")
    if rec_report:
        seconds = make_speech(a.cache, os.path.join(a.out, "speech"), rec_report, a.seed + 98)
        print(f"recorded speech: {seconds / 60:.0f} min without the phrase")


if __name__ == "__main__":
    main()
