"""Speech synthesis into 16 kHz mono int16 arrays, cached on disk by request."""

import hashlib
import os
import subprocess
import tempfile
from multiprocessing import Pool

import numpy as np

import neural
import wavio

RATE = 16000


def _sox_to_16k(src, dst, tempo=1.0, pitch_cents=0, warp=1.0):
    cmd = ["sox", "-V1", "-G", "-D", src, "-c", "1", "-b", "16", dst]
    if abs(warp - 1.0) > 1e-3:
        # Another vocal tract: formants and pitch move by the factor, the duration stays.
        cmd += ["speed", f"{warp:.3f}"]
        tempo /= warp
    if abs(tempo - 1.0) > 1e-3:
        cmd += ["tempo", "-s", f"{tempo:.3f}"]
    if pitch_cents:
        cmd += ["pitch", str(int(pitch_cents))]
    cmd += ["rate", "-v", str(RATE)]
    subprocess.run(cmd, check=True)


def _render(cache_dir, engine, voice, text, tempo, pitch, warp, dst):
    with tempfile.TemporaryDirectory(prefix="kwov-synth-") as tmp:
        raw = os.path.join(tmp, "raw.wav")
        if engine in ("espeak", "espeak-1.48"):
            # espeak-ng takes speed (words per minute) and pitch (0..99) itself; so does its predecessor.
            speed = int(round(175 * tempo))
            epitch = int(np.clip(50 + pitch / 12, 0, 99))
            program = "espeak-ng" if engine == "espeak" else "espeak"
            subprocess.run([program, "-v", voice, "-s", str(speed), "-p", str(epitch), "-w", raw, text],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Half the shift again through sox, which moves the formants too: other vocal tracts.
            _sox_to_16k(raw, dst, 1.0, pitch // 2, warp)
        elif engine == "flite":
            subprocess.run(["flite", "-voice", voice, "-t", text, "-o", raw], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _sox_to_16k(raw, dst, tempo, pitch, warp)
        elif engine == "gnuspeech":
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnuspeech.mjs")
            subprocess.run(["node", script, voice, f"{tempo:.3f}", text, raw], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _sox_to_16k(raw, dst, 1.0, pitch, warp)
        elif engine == "piper":
            # The model speaks at the tempo itself (its length scale); sox moves pitch and vocal tract.
            raw = neural.raw_path(cache_dir, voice, text, tempo)
            if not os.path.exists(raw):
                neural.prefetch(cache_dir, [(voice, text, tempo)], 1)
            _sox_to_16k(raw, dst, 1.0, pitch, warp)
        elif engine == "festival":
            raw = festival_raw_path(cache_dir, voice, text)
            if not os.path.exists(raw):
                prefetch_festival(cache_dir, [(voice, text)], 1)
            _sox_to_16k(raw, dst, tempo, pitch, warp)
        else:
            raise ValueError(engine)


def festival_raw_path(cache_dir, voice, text):
    key = hashlib.sha1(f"festival-raw|{voice}|{text}".encode()).hexdigest()
    return os.path.join(cache_dir, "festival", key + ".wav")


def _festival_batch(job):
    script, = job
    subprocess.run(["festival", "-b", script], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prefetch_festival(cache_dir, requests, workers):
    """Festival takes most of its time starting up, so each process speaks a batch of texts."""
    todo = sorted({(v, t) for v, t in requests if not os.path.exists(festival_raw_path(cache_dir, v, t))})
    if not todo:
        return
    os.makedirs(os.path.join(cache_dir, "festival"), exist_ok=True)
    jobs = []
    with tempfile.TemporaryDirectory(prefix="kwov-festival-") as tmp:
        for k in range(max(1, workers)):
            n = (len(todo) + workers - 1) // max(1, workers)
            part = todo[k * n:(k + 1) * n]
            if not part:
                continue
            script = os.path.join(tmp, f"batch-{k}.scm")
            with open(script, "w") as f:
                current = None
                for voice, text in part:
                    quoted = text.replace("\\", " ").replace('"', " ")
                    dst = festival_raw_path(cache_dir, voice, text)
                    if voice != current:
                        f.write(f"(voice_{voice})\n")
                        current = voice
                    f.write(f"(utt.save.wave (utt.synth (Utterance Text \"{quoted}\")) \"{dst}.tmp.wav\" 'riff)\n")
            jobs.append((script,))
        if workers > 1 and len(jobs) > 1:
            with Pool(len(jobs)) as pool:
                pool.map(_festival_batch, jobs)
        else:
            for j in jobs:
                _festival_batch(j)
    for voice, text in todo:
        dst = festival_raw_path(cache_dir, voice, text)
        os.replace(dst + ".tmp.wav", dst)


def _test_utterance(job):
    cache_dir, engine, voice, text = job
    return synth(cache_dir, engine, voice, text)


def speak_all(cache_dir, voices, text, workers):
    """The same text by every voice, in parallel; returns the sample arrays in order."""
    festival = [v for e, v in voices if e == "festival"]
    prefetch_festival(cache_dir, [(v, text) for v in festival], 1)
    neural.prefetch(cache_dir, [(v, text, 1.0) for e, v in voices if e == "piper"], workers)
    with Pool(workers) as pool:
        return pool.map(_test_utterance, [(cache_dir, e, v, text) for e, v in voices])


def synth(cache_dir, engine, voice, text, tempo=1.0, pitch=0, warp=1.0):
    """Speaks `text`; tempo is a speed factor, pitch a shift in cents, warp a vocal-tract
    factor. Returns int16 samples."""
    warp_key = f"|{warp:.3f}" if abs(warp - 1.0) > 1e-3 else ""
    key = hashlib.sha1(f"{engine}|{voice}|{text}|{tempo:.3f}|{int(pitch)}{warp_key}".encode()).hexdigest()
    path = os.path.join(cache_dir, key[:2], key + ".wav")
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tmp = path + f".{os.getpid()}.tmp.wav"
        _render(cache_dir, engine, voice, text, tempo, pitch, warp, tmp)
        os.replace(tmp, path)
    return wavio.read(path)


def speech_bounds(x, frame=160):
    """First and last sample of the loud part: frames within 35 dB of the peak frame."""
    n = len(x) // frame
    if n == 0:
        return 0, len(x)
    e = (x[: n * frame].astype(np.float64).reshape(n, frame) ** 2).mean(axis=1) + 1e-3
    db = 10 * np.log10(e)
    on = np.nonzero(db > db.max() - 35)[0]
    return int(on[0] * frame), int((on[-1] + 1) * frame)


def trimmed(x):
    a, b = speech_bounds(x)
    return x[a:b]
