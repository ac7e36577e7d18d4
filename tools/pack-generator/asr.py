"""A speech recogniser (Whisper, from the Hugging Face hub) that checks what synthesised clips say.

A positive that the recogniser does not hear as the phrase is dropped, and so is a near miss that
it hears as the phrase: a synthesizer that slurs the phrase teaches the detector nothing true.
Transcripts are cached by the spoken request, so a rerun asks the recogniser nothing again.
Clips are short, so the encoder reads CHUNK_SECONDS instead of Whisper's thirty (its position
table cut to match): about seven times faster, and the same words for clips of a few seconds.
"""

import hashlib
import json
import os
import re
from multiprocessing import Pool

import numpy as np

MODEL = "openai/whisper-base"
CHUNK_SECONDS = 3
BATCH = 16
# Silence around the spoken text: with none, the recogniser often misses a first short word.
LEAD = 8000


def words(text):
    return re.findall(r"[a-zäöüß']+", text.lower())


def hears_phrase(transcript, phrase):
    """True when the transcript holds the phrase's words in a row ("Hey, computer!" holds "hey computer")."""
    heard, wanted = words(transcript), words(phrase)
    return any(heard[i:i + len(wanted)] == wanted for i in range(len(heard) - len(wanted) + 1))


class Recogniser:
    def __init__(self, model=MODEL, language="en", threads=1):
        import torch
        from transformers import WhisperForConditionalGeneration, WhisperProcessor
        torch.set_num_threads(threads)
        self.torch = torch
        self.processor = WhisperProcessor.from_pretrained(model)
        self.model = WhisperForConditionalGeneration.from_pretrained(model).eval()
        positions = CHUNK_SECONDS * 50
        encoder = self.model.model.encoder
        encoder.embed_positions.weight.data = encoder.embed_positions.weight.data[:positions].clone()
        encoder.embed_positions.num_embeddings = positions
        self.model.config.max_source_positions = positions
        encoder.config.max_source_positions = positions
        self.language = language

    def transcribe(self, clips):
        """clips: float arrays at 16 kHz of at most CHUNK_SECONDS. Returns their texts."""
        out = []
        for k in range(0, len(clips), BATCH):
            batch = [np.asarray(c, dtype=np.float32)[: CHUNK_SECONDS * 16000] for c in clips[k:k + BATCH]]
            feats = self.processor(batch, sampling_rate=16000, return_tensors="pt").input_features
            feats = feats[:, :, : CHUNK_SECONDS * 100]
            with self.torch.no_grad():
                ids = self.model.generate(feats, language=self.language, task="transcribe", max_new_tokens=24)
            out += [t.strip() for t in self.processor.batch_decode(ids, skip_special_tokens=True)]
        return out


def _key(request):
    return hashlib.sha1(("asr|" + MODEL + "|" + "|".join(map(str, request))).encode()).hexdigest()


def _audio(job):
    cache, request = job
    import synth
    engine, voice, text, tempo, pitch, warp = request
    x = synth.trimmed(synth.synth(cache, engine, voice, text, tempo, pitch, warp)).astype(np.float32) / 32768
    return np.concatenate([np.zeros(LEAD, np.float32), x, np.zeros(LEAD, np.float32)])


def transcripts(cache, requests, language, workers, threads):
    """The recogniser's text for each (engine, voice, text, tempo, pitch, warp) request, cached."""
    store = os.path.join(cache, "asr", language)
    os.makedirs(store, exist_ok=True)
    path = {r: os.path.join(store, _key(r) + ".json") for r in requests}
    todo = sorted({r for r in requests if not os.path.exists(path[r])})
    if todo:
        recogniser = Recogniser(language=language, threads=threads)
        for k in range(0, len(todo), 512):
            part = todo[k:k + 512]
            with Pool(workers) as pool:
                audio = pool.map(_audio, [(cache, r) for r in part], chunksize=8)
            for r, text in zip(part, recogniser.transcribe(audio)):
                with open(path[r] + ".tmp", "w") as f:
                    json.dump(text, f)
                os.replace(path[r] + ".tmp", path[r])
    out = {}
    for r in requests:
        with open(path[r]) as f:
            out[r] = json.load(f)
    return out


def spoken_request(clip):
    """The request of the clip's phrase or near miss, or None for clips without one."""
    if clip.get("source") == "recorded" or clip["kind"] not in ("pos", "near"):
        return None
    for what, text in clip["parts"]:
        if what in ("phrase", "near"):
            return (clip["engine"], clip["voice"], text, clip["tempo"], clip["pitch"], clip.get("warp", 1.0))
    return None


def filter_plans(cache, plans, phrase, language, workers, threads, log=print, what="clips"):
    """Drops positives not heard as the phrase and near misses heard as it; logs the counts per family."""
    import dataset
    dataset.prefetch(cache, plans, workers)
    requests = {id(c): spoken_request(c) for c in plans}
    heard = transcripts(cache, [r for r in requests.values() if r], language, workers, threads)
    kept, dropped = [], {}
    for c in plans:
        r = requests[id(c)]
        if r is not None:
            ok = hears_phrase(heard[r], phrase)
            if (c["kind"] == "pos") != ok:
                key = (c["kind"], c["engine"])
                dropped.setdefault(key, []).append(heard[r])
                continue
        kept.append(c)
    checked = {}
    for c in plans:
        if requests[id(c)] is not None:
            checked[(c["kind"], c["engine"])] = checked.get((c["kind"], c["engine"]), 0) + 1
    for (kind, family), n in sorted(checked.items()):
        d = dropped.get((kind, family), [])
        sample = "; ".join(sorted(set(d))[:3])
        log(f"  recogniser, {what}: {family} {'positives not heard as the phrase' if kind == 'pos' else 'near misses heard as the phrase'}: "
            f"{len(d)} of {n}" + (f" (e.g. {sample})" if d else ""))
    return kept


def filter_texts(cache, texts, phrase, voices, language, workers, threads, log=print):
    """The near-miss texts that no more than half of the voices are heard saying as the phrase."""
    requests = [(engine, voice, text, 1.0, 0, 1.0) for text in texts for engine, voice in voices]
    import dataset
    dataset.prefetch(cache, [{"engine": e, "voice": v, "tempo": t, "parts": [("near", x)]}
                             for e, v, x, t, _, _ in requests], workers)
    heard = transcripts(cache, requests, language, workers, threads)
    kept, dropped = [], []
    for text in texts:
        said = [heard[(e, v, text, 1.0, 0, 1.0)] for e, v in voices]
        if sum(hears_phrase(s, phrase) for s in said) * 2 > len(voices):
            dropped.append(f"{text} ({'; '.join(said)})")
        else:
            kept.append(text)
    log(f"  recogniser, near-miss texts: {len(dropped)} of {len(texts)} heard as the phrase"
        + (": " + ", ".join(dropped) if dropped else ""))
    return kept
