"""Plans and renders the labelled clips: positives, near misses and unrelated speech.

Every clip is planned up front from one seeded generator, then rendered in
worker processes; a clip's rendering depends only on its plan, so the data is
the same whatever the number of workers.
"""

import os
import random
from multiprocessing import Pool

import numpy as np

import augment
import corpus
import neural
import noise as noise_recordings
import recorded
import rooms
import synth
import wavio

# Babble and recorded sound are what a home holds most; they are drawn twice as often.
NOISES_TRAIN = ["white", "pink", "brown", "babble", "babble", "recorded", "recorded"]
SNR_TRAIN = (-3.0, 30.0)
LEVELS_DBFS = (-42.0, -3.0)


def _voice_prosody(rng, engine, wide):
    # Users say the phrase at 0.7x to 1.4x of a synthesizer's pace, every family alike.
    if engine == "piper":
        # Recorded speakers: the model's own tempo, pitch and vocal tract moved through sox.
        tempo = rng.uniform(0.65, 1.4)
        pitch = rng.uniform(-300, 300)
    elif engine == "espeak":
        tempo = rng.uniform(0.65, 1.45) if wide else rng.uniform(0.85, 1.2)
        pitch = rng.uniform(-400, 400)
    else:
        tempo = rng.uniform(0.65, 1.4)
        pitch = rng.uniform(-250, 250)
    warp = rng.uniform(0.86, 1.16) if rng.random() < 0.4 else 1.0
    return round(tempo, 3), int(pitch), round(warp, 3)


def _condition(rng, noises, snr_range, channels, p_noise=0.7, p_reverb=0.3, p_channel=0.5):
    cond = {"level": rng.uniform(*LEVELS_DBFS), "seed": rng.randrange(1 << 30)}
    if rng.random() < p_reverb:
        # A simulated room of the training set: its size, walls, talker and microphone.
        cond["room"] = ["train", rng.randrange(1 << 20)]
    if channels and rng.random() < p_channel:
        cond["channel"] = rng.choice(channels)
    if rng.random() < p_noise:
        cond["noise"] = rng.choice(noises)
        cond["snr"] = rng.uniform(*snr_range)
        if cond["noise"] == "recorded":
            cond["noise_group"] = "train"
    # Digital silence around the sound, as a file or a muted microphone gives it.
    cond["digital_silence"] = rng.random() < 0.3
    return cond


def plan_clips(phrase, train_voices, n_pos, n_near, n_neg, seed, split, near_list, recordings=(), n_rec=0,
               other_share=0.3, texts=corpus, extras=(), extra_share=0.0, neural_share=0.3):
    """Clip plans for one split. neural_share of pos/near clips use the neural voices, other_share the
    other non-espeak voices;
    recordings (list of (source, path)) give n_rec negatives of recorded speech, context and babble.

    extras are (kind, engine, voice, text) items (the other languages' speech) that speak
    extra_share of the near and neg clips.
    """
    rng = random.Random(seed)
    espeak = [v for v in train_voices if v[0] == "espeak"]
    neural = [v for v in train_voices if v[0] == "piper"]
    others = [v for v in train_voices if v[0] not in ("espeak", "piper")] or espeak
    # One neural speaker must not say a third of the phrases: a tenth per speaker, up to neural_share.
    neural_share = min(neural_share, 0.1 * len(neural))
    sentences = texts.unrelated_sentences(4000, seed + 1, phrase.split())
    variants = texts.phrase_variants(phrase)
    recordings = list(recordings)
    clips = []

    def pick_voice(share):
        # Negatives draw the other families half as often as positives and near misses do.
        scale = share / other_share if other_share else 1.0
        r = rng.random()
        if r < neural_share * scale:
            return rng.choice(neural)
        return rng.choice(others) if r < (neural_share + other_share) * scale else rng.choice(espeak)

    def other_part():
        if recordings and rng.random() < 0.3:
            return ("rec", rng.choice(recordings)[1])
        return ("other", rng.choice(sentences))

    def context(parts_mid):
        parts = []
        if rng.random() < 0.4:
            parts.append(other_part())
        parts += parts_mid
        if rng.random() < 0.4:
            parts.append(other_part())
        return parts

    def talker():
        if recordings and rng.random() < 0.5:
            return ("rec", rng.choice(recordings)[1])
        return (rng.choice(espeak), rng.choice(sentences))

    for kind, count in (("pos", n_pos), ("near", n_near), ("neg", n_neg), ("rec", n_rec if recordings else 0)):
        for i in range(count):
            share = other_share if kind not in ("neg", "rec") else other_share / 2
            engine, voice = pick_voice(share)
            tempo, pitch, warp = _voice_prosody(rng, engine, wide=True)
            if kind == "pos":
                parts = context([("phrase", rng.choice(variants))])
            elif kind == "near":
                parts = context([("near", rng.choice(near_list))])
            elif kind == "neg":
                parts = [("other", rng.choice(sentences))]
                if rng.random() < 0.5:
                    parts.append(other_part())
            else:
                parts = [("rec", rng.choice(recordings)[1]) for _ in range(rng.randint(1, 4))]
            if kind in ("near", "neg") and extras and rng.random() < extra_share:
                engine, voice, parts = _extra_clip(rng, extras, kind)
            cond = _condition(rng, NOISES_TRAIN, SNR_TRAIN, augment.TRAIN_CHANNELS) if rng.random() < 0.85 else {
                "level": rng.uniform(*LEVELS_DBFS), "seed": rng.randrange(1 << 30),
                "digital_silence": rng.random() < 0.5}
            talkers = [talker() for _ in range(rng.randint(3, 6))]
            clips.append({
                "id": f"{split}-{kind}-{i:05d}", "split": split, "kind": "neg" if kind == "rec" else kind,
                "source": "recorded" if kind == "rec" else "synth", "engine": engine,
                "voice": voice, "tempo": tempo, "pitch": pitch, "warp": warp, "parts": parts, "cond": cond,
                "talkers": talkers, "gaps": [rng.uniform(0.08, 0.5) for _ in parts],
                "lead": rng.uniform(0.1, 0.8), "tail": rng.uniform(0.35, 0.9),
            })
    return clips


def _extra_clip(rng, extras, kind):
    """(engine, voice, parts) of a clip spoken by an extra source of this kind."""
    _, engine, voice, text = rng.choice([e for e in extras if e[0] == kind] or list(extras))
    return engine, voice, [("near" if kind == "near" else "other", text)]


def _speech(cache, clip, what, text):
    if what == "rec":
        x = synth.trimmed(recorded.load(cache, text)).astype(np.float64)
        return x if len(x) else np.zeros(160)
    return synth.trimmed(synth.synth(cache, clip["engine"], clip["voice"], text, clip["tempo"], clip["pitch"],
                                     clip.get("warp", 1.0))).astype(np.float64)


def _assemble(cache, clip):
    """Concatenates the parts with silences; returns samples and the phrase's (start, end)."""
    pieces = [np.zeros(int(clip["lead"] * synth.RATE))]
    pos = len(pieces[0])
    bounds = (-1, -1)
    for (what, text), gap in zip(clip["parts"], clip["gaps"]):
        x = _speech(cache, clip, what, text)
        # Recordings and synthesizers differ in level; each part gets its own.
        x *= 10 ** (-abs(np.random.default_rng(len(x)).normal(0, 3)) / 20) / (np.max(np.abs(x)) + 1e-9)
        if what == "phrase":
            bounds = (pos, pos + len(x))
        pieces.append(x)
        pieces.append(np.zeros(int(gap * synth.RATE)))
        pos += len(x) + len(pieces[-1])
    pieces.append(np.zeros(int(clip["tail"] * synth.RATE)))
    return np.concatenate(pieces), bounds


def _talker(cache, t):
    if t[0] == "rec":
        return synth.trimmed(recorded.load(cache, t[1]))
    v, text = t
    return synth.trimmed(synth.synth(cache, v[0], v[1], text))


def _near(mask, reach):
    """True within reach samples of a True sample."""
    c = np.concatenate([[0], np.cumsum(mask)])
    i = np.arange(len(mask))
    return c[np.minimum(i + reach + 1, len(mask))] - c[np.maximum(i - reach, 0)] > 0


def apply_condition(cache, x, cond, talkers):
    rng = np.random.default_rng(cond["seed"])
    x = x / (np.max(np.abs(x)) + 1e-9)
    speech = np.abs(x) > 0
    if "room" in cond:
        x = augment.reverberate(x, rooms.response(cache, *cond["room"]))
    elif "rt60" in cond:
        x = augment.reverberate(x, augment.room_response(rng, cond["rt60"], cond.get("drr")))
    if not cond.get("digital_silence"):
        # A faint floor, as a microphone's own noise.
        x = x + augment.coloured_noise(rng, len(x), "white") * 10 ** (rng.uniform(-85, -65) / 20)
    if "channel" in cond:
        x = augment.channel(x, cond["channel"], rng)
    if "noise" in cond:
        if cond["noise"] == "babble":
            noise = augment.babble(rng, len(x), [_talker(cache, t) for t in talkers])
        elif cond["noise"] == "recorded":
            noise = noise_recordings.excerpt(cache, cond["noise_group"], rng, len(x))
        else:
            noise = augment.coloured_noise(rng, len(x), cond["noise"])
        x = augment.add_noise(x, noise, cond["snr"])
    x = x * (32767 * 10 ** (cond["level"] / 20) / (np.max(np.abs(x)) + 1e-9))
    if cond.get("digital_silence") and "noise" not in cond:
        # What was silent before the room and the channel stays exactly zero.
        x = np.where(_near(speech, 800), x, 0.0) if "rt60" not in cond and "room" not in cond else x
    return augment.to_int16(x)


def render(args):
    cache, out_dir, clip = args
    path = os.path.join(out_dir, clip["id"] + ".wav")
    x, (a, b) = _assemble(cache, clip)
    if os.path.exists(path):
        n = len(wavio.read(path))
    else:
        y = apply_condition(cache, x, clip["cond"], clip["talkers"])
        wavio.write(path + ".tmp.wav", y)
        os.replace(path + ".tmp.wav", path)
        n = len(y)
    voice = "recorded" if clip.get("source") == "recorded" else f'{clip["engine"]}:{clip["voice"]}'
    return {"id": clip["id"], "path": path, "kind": clip["kind"], "split": clip["split"],
            "voice": voice, "samples": n,
            "phrase_start": a, "phrase_end": b, "cond": clip["cond"]}


def prefetch(cache, clips, workers):
    """Speaks the requests of the synthesizers that work in batches (festival, the neural voices)."""
    os.makedirs(cache, exist_ok=True)
    synth.prefetch_festival(cache, [(c["voice"], t) for c in clips if c["engine"] == "festival"
                                    for w, t in c["parts"] if w != "rec"], workers)
    neural.prefetch(cache, [(c["voice"], t, c["tempo"]) for c in clips if c["engine"] == "piper"
                            for w, t in c["parts"] if w != "rec"], workers)


def render_all(cache, out_dir, clips, workers):
    os.makedirs(out_dir, exist_ok=True)
    prefetch(cache, clips, workers)
    jobs = [(cache, out_dir, c) for c in clips]
    with Pool(workers) as pool:
        return pool.map(render, jobs, chunksize=8)
