"""Labelled sets of named conditions on held-out voices, for calibration and for the accuracy report."""

import random

import corpus
import dataset

# name: what differs from a clean recording. Levels are peak dBFS; "silence" pads the file
# with digital silence. Channels are augment.TRAIN_CHANNELS for calibration and
# augment.HELD_OUT_CHANNELS for the report.
def _c(**kw):
    return kw


CONDITIONS = {
    "clean": _c(),
    "slow": _c(tempo=0.8),
    "fast": _c(tempo=1.25),
    "pitch-low": _c(pitch=-300),
    "pitch-high": _c(pitch=300),
    "white-20dB": _c(noise="white", snr=20), "white-10dB": _c(noise="white", snr=10),
    "white-0dB": _c(noise="white", snr=0),
    "pink-20dB": _c(noise="pink", snr=20), "pink-10dB": _c(noise="pink", snr=10), "pink-0dB": _c(noise="pink", snr=0),
    "babble-20dB": _c(noise="babble", snr=20), "babble-10dB": _c(noise="babble", snr=10),
    "babble-0dB": _c(noise="babble", snr=0),
    "recorded-20dB": _c(noise="recorded", snr=20), "recorded-10dB": _c(noise="recorded", snr=10),
    "recorded-0dB": _c(noise="recorded", snr=0),
    # A simulated room of the split's own set (rooms.py).
    "reverb": _c(room=True),
    "level-40dB": _c(level=-40), "level-30dB": _c(level=-30), "level-20dB": _c(level=-20),
    "level-10dB": _c(level=-10), "level-3dB": _c(level=-3),
    "silence-padded": _c(silence=True),
}
CALIBRATION_CHANNELS = {f"channel-{c}": _c(channel=c) for c in ("band", "phone-ulaw", "eq", "agc")}
REPORT_CHANNELS = {f"channel-{c}": _c(channel=c) for c in ("phone-gsm", "mic", "room-freeverb")}
ALL_CONDITIONS = {**CONDITIONS, **CALIBRATION_CHANNELS, **REPORT_CHANNELS}
# Calibration hears the levels too: a detector that loses quiet or silence-padded phrases must
# lose its candidacy there, not first on the report.
CALIBRATION = list(CONDITIONS) + list(CALIBRATION_CHANNELS)
REPORT = list(CONDITIONS) + list(REPORT_CHANNELS)


def _cond(rng, name, group="calibration"):
    """group: the set of rooms and recorded noise (calibration or report) the condition draws from."""
    c = ALL_CONDITIONS[name]
    cond = {"level": float(c["level"]) if "level" in c else rng.uniform(-26, -6), "seed": rng.randrange(1 << 30)}
    if "noise" in c:
        cond["noise"], cond["snr"] = c["noise"], float(c["snr"])
        if c["noise"] == "recorded":
            cond["noise_group"] = group
    if "room" in c:
        cond["room"] = [group, rng.randrange(1 << 20)]
    if "channel" in c:
        cond["channel"] = c["channel"]
    cond["digital_silence"] = bool(c.get("silence"))
    return cond


def plan_grid(phrase, voices, seed, split, per_cond, near_list, conditions, recordings=(), other_share=0.35,
              balanced=False, texts=corpus, extras=(), extra_share=0.0, group="calibration"):
    """per_cond clips of each kind (pos, near, neg, and rec with recordings) for each condition.
    balanced: every synthesizer family speaks equally often (else espeak-ng 1 - other_share).
    extras (kind, engine, voice, text) speak extra_share of the near and neg clips."""
    rng = random.Random(seed)
    espeak = [v for v in voices if v[0] == "espeak"]
    others = [v for v in voices if v[0] != "espeak"] or espeak
    families = sorted({v[0] for v in voices})

    # The level conditions (and digital-silence padding beside them) speak the same clips, so
    # that their rates differ by the level alone.
    paired = {n for n in conditions if n.startswith("level-")}
    if paired and "silence-padded" in conditions:
        paired.add("silence-padded")

    def pick(r):
        if balanced:
            family = r.choice(families)
            return r.choice([v for v in voices if v[0] == family])
        return r.choice(others) if r.random() < other_share else r.choice(espeak)
    sentences = texts.unrelated_sentences(2000, seed + 7, phrase.split())
    variants = texts.phrase_variants(phrase)
    recordings = [p for _, p in recordings]
    kinds = ("pos", "near", "neg", "rec") if recordings else ("pos", "near", "neg")
    clips = []

    def talker(r):
        if recordings and r.random() < 0.5:
            return ("rec", r.choice(recordings))
        return (r.choice(espeak), r.choice(sentences))

    for name in conditions:
        c = ALL_CONDITIONS[name]
        for kind in kinds:
            for i in range(per_cond):
                r = random.Random(f"{seed}-paired-{kind}-{i}") if name in paired else rng
                engine, voice = pick(r)
                if kind == "pos":
                    parts = [("phrase", r.choice(variants))]
                elif kind == "near":
                    parts = [("near", r.choice(near_list))]
                elif kind == "neg":
                    parts = [("other", r.choice(sentences))]
                else:
                    parts = [("rec", r.choice(recordings)) for _ in range(r.randint(1, 3))]
                if kind != "rec" and r.random() < 0.3:
                    parts.insert(0, ("other", r.choice(sentences)))
                if kind in ("near", "neg") and extras and r.random() < extra_share:
                    engine, voice, parts = dataset._extra_clip(r, extras, kind)
                silence = c.get("silence")
                tempo = round(c.get("tempo", 1.0) * r.uniform(0.95, 1.05), 3)
                pitch = int(c.get("pitch", 0) + r.uniform(-50, 50))
                # Paired clips take their level and noise seed from a generator of their own, so the
                # draws after it stay the same whatever the condition.
                cond = _cond(random.Random(f"{seed}-paired-cond-{kind}-{i}") if name in paired else r, name, group)
                talkers = [talker(r) for _ in range(5)]
                gaps = [r.uniform(0.1, 0.4) for _ in parts]
                lead, tail = (r.uniform(1.0, 3.0), r.uniform(1.0, 3.0)) if silence else (r.uniform(0.2, 0.6),
                                                                                          r.uniform(0.4, 0.8))
                clips.append({
                    "id": f"{split}-{name}-{kind}-{i:04d}", "split": split, "kind": "neg" if kind == "rec" else kind,
                    "source": "recorded" if kind == "rec" else "synth", "condition": name,
                    "engine": engine, "voice": voice, "tempo": tempo, "pitch": pitch, "parts": parts, "cond": cond,
                    "talkers": talkers, "gaps": gaps,
                    "lead": lead, "tail": tail,
                })
    return clips


def plan_impostors(phrase, voices, seed, split, count, near_list, recordings=(), texts=corpus, extras=(),
                   extra_share=0.0):
    """Unrelated speech and near misses of held-out voices for the score statistics."""
    clips = plan_grid(phrase, voices, seed, split, count, near_list, ["clean", "pink-20dB", "babble-20dB", "reverb"],
                      recordings, texts=texts, extras=extras, extra_share=extra_share)
    return [c for c in clips if c["kind"] != "pos"]


def render(cache, out_dir, clips, workers):
    res = dataset.render_all(cache, out_dir, clips, workers)
    for r, c in zip(res, clips):
        r["condition"] = c.get("condition", "")
    return res


USER_CONDITIONS = ["clean", "slow", "fast", "level-40dB", "level-3dB", "white-10dB", "pink-10dB", "babble-10dB"]
# Near misses and unrelated speech of the user's own voice are heard in these.
USER_NEGATIVE_CONDITIONS = ["clean", "white-10dB", "pink-10dB", "babble-10dB"]
# Enrolment takes as people say them: speeds 0.7x to 1.4x, peak levels -40 to -3 dBFS, and one
# take of three in noise at 20 dB.
HONEST_TEMPOS = (0.7, 1.0, 1.4)
HONEST_LEVELS = (-40.0, -20.0, -3.0)
HONEST_NOISES = ("white", "pink", "babble")


def honest_takes(rng):
    """Speed, level and noise of three enrolment takes: every take of a voice differs, and the
    extremes of speed and level are always among them."""
    tempos = [round(t * rng.uniform(0.97, 1.03), 3) for t in HONEST_TEMPOS]
    levels = list(HONEST_LEVELS)
    rng.shuffle(tempos)
    rng.shuffle(levels)
    noisy = rng.randrange(3)
    takes = []
    for i in range(3):
        cond = {"level": levels[i], "seed": rng.randrange(1 << 30), "digital_silence": False}
        if i == noisy:
            cond["noise"], cond["snr"] = rng.choice(HONEST_NOISES), 20.0
        takes.append((tempos[i], cond))
    return takes


def plan_user(phrase, voice, seed, split, near_list, n_pos=6, n_neg=12, other_voices=(), texts=corpus,
              babble_voice=("espeak", "en-us+m1"), honest=False, conditions=None):
    """One speaker: three enrolment takes (clean, or with honest: speeds, levels and a noise as
    honest_takes draws them), then takes of that voice in each user condition, its near misses
    and unrelated sentences in the negative conditions, and the phrase said by other_voices
    (kind other-voice)."""
    rng = random.Random(seed)
    engine, name = voice
    sentences = texts.unrelated_sentences(500, seed + 3, phrase.split())
    variants = texts.phrase_variants(phrase)
    clips = []

    def clip(cid, kind, parts, cond_name, tempo, pitch, role, speaker=voice, cond=None):
        return {"id": f"{split}-{cid}", "split": split, "kind": kind, "condition": cond_name, "role": role,
                "engine": speaker[0], "voice": speaker[1], "tempo": tempo, "pitch": pitch, "parts": parts,
                "cond": cond or _cond(rng, cond_name),
                "talkers": [(babble_voice, rng.choice(sentences)) for _ in range(5)],
                "gaps": [rng.uniform(0.1, 0.3) for _ in parts], "lead": rng.uniform(0.2, 0.4),
                "tail": rng.uniform(0.4, 0.6)}

    if honest:
        for i, (tempo, cond) in enumerate(honest_takes(rng)):
            label = f"tempo {tempo}, {cond['level']:.0f} dBFS" + (f", {cond['noise']} 20 dB" if "noise" in cond else "")
            clips.append(clip(f"enrol-{i}", "enrol", [("phrase", phrase)], label, tempo, int(rng.uniform(-40, 40)),
                              "enrol", cond=cond))
    else:
        for i, tempo in enumerate((0.97, 1.0, 1.04)):
            clips.append(clip(f"enrol-{i}", "enrol", [("phrase", phrase)], "clean", tempo, int(rng.uniform(-40, 40)),
                              "enrol"))
    for cond_name in (conditions if conditions is not None else USER_CONDITIONS):
        base = ALL_CONDITIONS[cond_name].get("tempo", 1.0)
        for i in range(n_pos):
            clips.append(clip(f"{cond_name}-pos-{i}", "pos", [("phrase", rng.choice(variants))], cond_name,
                              round(base * rng.uniform(0.92, 1.08), 3), int(rng.uniform(-80, 80)), "test"))
        if cond_name not in USER_NEGATIVE_CONDITIONS:
            continue
        for i in range(n_neg):
            kind = "near" if i % 2 == 0 else "neg"
            text = rng.choice(near_list) if kind == "near" else rng.choice(sentences)
            clips.append(clip(f"{cond_name}-{kind}-{i}", kind, [(kind, text)], cond_name,
                              round(rng.uniform(0.92, 1.08), 3), int(rng.uniform(-80, 80)), "test"))
    for i, other in enumerate(other_voices):
        clips.append(clip(f"other-{i}", "other-voice", [("phrase", rng.choice(variants))], "clean",
                          round(rng.uniform(0.92, 1.08), 3), int(rng.uniform(-80, 80)), "test", other))
    return clips
