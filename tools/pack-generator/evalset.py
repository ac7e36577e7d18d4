"""Labelled sets of named conditions on held-out voices, for calibration and for the accuracy report."""

import random

import corpus
import dataset

# name: (noise, snr, rt60, tempo factor, pitch cents)
CONDITIONS = {
    "clean": (None, None, None, 1.0, 0),
    "slow": (None, None, None, 0.8, 0),
    "fast": (None, None, None, 1.25, 0),
    "pitch-low": (None, None, None, 1.0, -300),
    "pitch-high": (None, None, None, 1.0, 300),
    "white-20dB": ("white", 20, None, 1.0, 0),
    "white-10dB": ("white", 10, None, 1.0, 0),
    "white-0dB": ("white", 0, None, 1.0, 0),
    "pink-20dB": ("pink", 20, None, 1.0, 0),
    "pink-10dB": ("pink", 10, None, 1.0, 0),
    "pink-0dB": ("pink", 0, None, 1.0, 0),
    "babble-20dB": ("babble", 20, None, 1.0, 0),
    "babble-10dB": ("babble", 10, None, 1.0, 0),
    "babble-0dB": ("babble", 0, None, 1.0, 0),
    "reverb": (None, None, 0.6, 1.0, 0),
}


def _cond(rng, name):
    noise, snr, rt60, _, _ = CONDITIONS[name]
    cond = {"level": rng.uniform(-26, -6), "seed": rng.randrange(1 << 30)}
    if noise:
        cond["noise"], cond["snr"] = noise, float(snr)
    if rt60:
        cond["rt60"] = rt60
    return cond


def plan_grid(phrase, voices, seed, split, per_cond, near_list, conditions=None, other_share=0.35,
              texts=corpus, extras=(), extra_share=0.0):
    """per_cond clips of each kind (pos, near, neg) for each condition, on the given voices.

    extras (kind, engine, voice, text) speak extra_share of the near and neg clips.
    """
    rng = random.Random(seed)
    espeak = [v for v in voices if v[0] == "espeak"]
    others = [v for v in voices if v[0] != "espeak"] or espeak
    sentences = texts.unrelated_sentences(2000, seed + 7, phrase.split())
    variants = texts.phrase_variants(phrase)
    clips = []
    for name in conditions or CONDITIONS:
        tempo_f, pitch_c = CONDITIONS[name][3], CONDITIONS[name][4]
        for kind in ("pos", "near", "neg"):
            for i in range(per_cond):
                engine, voice = rng.choice(others) if rng.random() < other_share else rng.choice(espeak)
                if kind == "pos":
                    parts = [("phrase", rng.choice(variants))]
                elif kind == "near":
                    parts = [("near", rng.choice(near_list))]
                else:
                    parts = [("other", rng.choice(sentences))]
                if rng.random() < 0.3:
                    parts.insert(0, ("other", rng.choice(sentences)))
                if kind != "pos" and extras and rng.random() < extra_share:
                    engine, voice, parts = dataset._extra_clip(rng, extras, kind)
                clips.append({
                    "id": f"{split}-{name}-{kind}-{i:04d}", "split": split, "kind": kind, "condition": name,
                    "engine": engine, "voice": voice, "tempo": round(tempo_f * rng.uniform(0.95, 1.05), 3),
                    "pitch": int(pitch_c + rng.uniform(-50, 50)), "parts": parts, "cond": _cond(rng, name),
                    "talkers": [(rng.choice(espeak), rng.choice(sentences)) for _ in range(5)],
                    "gaps": [rng.uniform(0.1, 0.4) for _ in parts], "lead": rng.uniform(0.2, 0.6),
                    "tail": rng.uniform(0.4, 0.8),
                })
    return clips


def plan_impostors(phrase, voices, seed, split, count, near_list, texts=corpus, extras=(), extra_share=0.0):
    """Unrelated speech and near misses of held-out voices for the score statistics."""
    clips = plan_grid(phrase, voices, seed, split, count, near_list, conditions=["clean", "pink-20dB",
                                                                                 "babble-20dB", "reverb"],
                      texts=texts, extras=extras, extra_share=extra_share)
    return [c for c in clips if c["kind"] != "pos"]


def render(cache, out_dir, clips, workers):
    res = dataset.render_all(cache, out_dir, clips, workers)
    for r, c in zip(res, clips):
        r["condition"] = c.get("condition", "")
    return res


USER_CONDITIONS = ["clean", "white-10dB", "pink-10dB", "babble-10dB"]


def plan_user(phrase, voice, seed, split, near_list, n_pos=6, n_neg=12, texts=corpus,
              babble_voice=("espeak", "en-us+m1")):
    """One speaker: three clean enrolment takes, then takes and negatives of that voice."""
    rng = random.Random(seed)
    engine, name = voice
    sentences = texts.unrelated_sentences(500, seed + 3, phrase.split())
    variants = texts.phrase_variants(phrase)
    clips = []

    def clip(cid, kind, parts, cond_name, tempo, pitch, role):
        return {"id": f"{split}-{cid}", "split": split, "kind": kind, "condition": cond_name, "role": role,
                "engine": engine, "voice": name, "tempo": tempo, "pitch": pitch, "parts": parts,
                "cond": _cond(rng, cond_name),
                "talkers": [(babble_voice, rng.choice(sentences)) for _ in range(5)],
                "gaps": [rng.uniform(0.1, 0.3) for _ in parts], "lead": rng.uniform(0.2, 0.4),
                "tail": rng.uniform(0.4, 0.6)}

    for i, tempo in enumerate((0.97, 1.0, 1.04)):
        clips.append(clip(f"enrol-{i}", "enrol", [("phrase", phrase)], "clean", tempo, int(rng.uniform(-40, 40)),
                          "enrol"))
    for cond_name in USER_CONDITIONS:
        for i in range(n_pos):
            clips.append(clip(f"{cond_name}-pos-{i}", "pos", [("phrase", rng.choice(variants))], cond_name,
                              round(rng.uniform(0.92, 1.08), 3), int(rng.uniform(-80, 80)), "test"))
        for i in range(n_neg):
            kind = "near" if i % 2 == 0 else "neg"
            text = rng.choice(near_list) if kind == "near" else rng.choice(sentences)
            clips.append(clip(f"{cond_name}-{kind}-{i}", kind, [(kind, text)], cond_name,
                              round(rng.uniform(0.92, 1.08), 3), int(rng.uniform(-80, 80)), "test"))
    return clips
