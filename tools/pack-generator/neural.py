"""Neural voices of recorded speakers: Piper models (VITS, ONNX), from the Hugging Face hub or a folder.

A voice is ("piper", model name), e.g. ("piper", "en_US-john-medium"). The model comes from
`--voices-dir` when that folder holds `<name>.onnx` and `<name>.onnx.json`, else from the hub
repository `rhasspy/piper-voices` through huggingface_hub's cache. Each request also draws the
model's own variation (phoneme noise and duration noise) from its text, so one speaker speaks
with many small differences.

The model draws random numbers inside (its noise), so a request's audio depends on what the
session synthesised before it: a voice's requests are sorted and dealt into SHARDS fixed parts,
and each part is spoken in order by a session of its own seed, which makes the cache the same
from an empty work folder whatever the worker count.
"""

import hashlib
import os
from multiprocessing import Pool

import numpy as np

import wavio

HUB_REPO = "rhasspy/piper-voices"

# name: (path in the hub repository, licence of the model and of the recordings it learnt from).
# Only voices an OEM may ship a pack trained on are listed.
VOICES = {
    "en_US-ljspeech-medium": ("en/en_US/ljspeech/medium", "public domain (LJ Speech)"),
    "en_US-john-medium": ("en/en_US/john/medium", "public domain (LibriVox recordings)"),
    "en_GB-cori-high": ("en/en_GB/cori/high", "public domain (LibriVox recordings)"),
}

# A folder of <name>.onnx models the user names (--voices-dir); set before workers start.
VOICES_DIR = None
SEED = 1234
SHARDS = 12


def model_files(name):
    """Paths of the model and its configuration, from VOICES_DIR or the hub's cache."""
    if VOICES_DIR:
        local = os.path.join(VOICES_DIR, name + ".onnx")
        if os.path.exists(local) and os.path.exists(local + ".json"):
            return local, local + ".json"
    from huggingface_hub import hf_hub_download
    folder = VOICES[name][0]
    model = hf_hub_download(HUB_REPO, f"{folder}/{name}.onnx")
    config = hf_hub_download(HUB_REPO, f"{folder}/{name}.onnx.json")
    return model, config


def variation(voice, text, tempo):
    """The model's own variation for one request: (length scale, noise scale, duration noise)."""
    h = int(hashlib.sha1(f"{voice}|{text}|{tempo:.3f}".encode()).hexdigest()[:8], 16)
    r = np.random.default_rng(h)
    return round(1.0 / tempo, 3), round(float(r.uniform(0.35, 1.0)), 3), round(float(r.uniform(0.3, 1.1)), 3)


def raw_path(cache_dir, voice, text, tempo):
    key = hashlib.sha1(f"piper-raw|{voice}|{text}|{tempo:.3f}".encode()).hexdigest()
    return os.path.join(cache_dir, "piper", key[:2], key + ".wav")


def _speak_voice(job):
    cache_dir, voice, shard, requests, threads = job
    import onnxruntime
    from piper import PiperVoice
    from piper.config import SynthesisConfig
    onnxruntime.set_seed(SEED + shard)
    model, config = model_files(voice)
    options = onnxruntime.SessionOptions()
    options.intra_op_num_threads = threads
    options.inter_op_num_threads = 1
    v = PiperVoice.load(model, config_path=config)
    v.session = onnxruntime.InferenceSession(model, sess_options=options, providers=["CPUExecutionProvider"])
    for text, tempo in requests:
        length, noise, noise_w = variation(voice, text, tempo)
        chunks = list(v.synthesize(text, syn_config=SynthesisConfig(length_scale=length, noise_scale=noise,
                                                                    noise_w_scale=noise_w)))
        x = np.concatenate([c.audio_int16_array for c in chunks]) if chunks else np.zeros(160, np.int16)
        dst = raw_path(cache_dir, voice, text, tempo)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        wavio.write(dst + ".tmp.wav", x, v.config.sample_rate)
        os.replace(dst + ".tmp.wav", dst)


def prefetch(cache_dir, requests, workers):
    """Speaks every (voice, text, tempo) request not yet cached, in parallel shards."""
    todo = {}
    for voice, text, tempo in requests:
        if not os.path.exists(raw_path(cache_dir, voice, text, tempo)):
            todo.setdefault(voice, set()).add((text, round(tempo, 3)))
    if not todo:
        return
    jobs = [(cache_dir, v, k, sorted(r)[k::SHARDS], 1) for v, r in sorted(todo.items()) for k in range(SHARDS)]
    jobs = [j for j in jobs if j[3]]
    if len(jobs) == 1 or workers <= 1:
        for j in jobs:
            _speak_voice(j)
    else:
        with Pool(min(workers, len(jobs))) as pool:
            pool.map(_speak_voice, jobs, chunksize=1)
