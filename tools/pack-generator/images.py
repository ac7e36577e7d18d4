"""Writers of the engine's binary images, by docs/model-formats.md."""

import struct
import zlib

import numpy as np

import embedding
import model as net

FRONT_END = {
    "sampleRate": 16000, "hop": 160, "window": 400, "fftSize": 512, "melBands": net.N_MELS,
    "melLowHz": 60.0, "melHighHz": 7600.0, "logFloor": 1e-10, "normTimeConstant": 300.0,
    "normPriorFrames": 0.0, "normRange": 10.0,
}
# holdFrames: scores hold their peak for 300 ms, so a crossed threshold stays crossed while a
# host reads on. enrollMinScore: None writes "no check" (the generator calibrates it).
DETECTION = {"smoothingFrames": 1, "refractoryFrames": 100, "flushTailFrames": 20, "holdFrames": 30,
             "enrollMinScore": None}
NO_ENROLL_CHECK = -1e30
ZNST_PER_UTTERANCE_MAX = 1


def chunk(tag, payload):
    pad = (-len(payload)) % 4
    return tag + struct.pack("<I", len(payload)) + payload + b"\0" * pad


def image(magic, chunks):
    body = b"".join(chunks)
    return magic + struct.pack("<III", 1, 16 + len(body), zlib.crc32(body)) + body


def _f32(a):
    a = np.asarray(a, dtype="<f4")
    if not np.all(np.isfinite(a)):
        raise ValueError("non-finite weight")
    return a.tobytes()


def front_end(norm_start=None):
    fe = FRONT_END
    start = np.zeros(fe["melBands"]) if norm_start is None else np.asarray(norm_start)
    return chunk(b"FRNT", struct.pack("<5I", fe["sampleRate"], fe["hop"], fe["window"], fe["fftSize"],
                                      fe["melBands"])
                 + struct.pack("<5f", fe["melLowHz"], fe["melHighHz"], fe["logFloor"],
                               fe["normTimeConstant"], fe["normPriorFrames"])
                 + _f32(start) + struct.pack("<f", fe["normRange"]))


def _conv(conv, flags):
    w = conv.weight.detach().numpy()
    out_ch, in_ch, k = w.shape
    return (struct.pack("<5I", in_ch, out_ch, k, conv.dilation[0], flags) + _f32(w)
            + _f32(conv.bias.detach().numpy()))


def trunk(t):
    records = [_conv(t.conv1, 1)] + [_conv(c, 3) for c in t.convs]
    return chunk(b"TRNK", struct.pack("<I", len(records)) + b"".join(records))


def head(h):
    w = h.out.weight.detach().numpy()
    return chunk(b"HEAD", _conv(h.conv, 3) + struct.pack("<2I", w.shape[1], w.shape[0]) + _f32(w)
                 + _f32(h.out.bias.detach().numpy()))


def detection(constants=None):
    d = dict(DETECTION, **(constants or {}))
    enroll_min = NO_ENROLL_CHECK if d["enrollMinScore"] is None else d["enrollMinScore"]
    return chunk(b"DETC", struct.pack("<4If", d["smoothingFrames"], d["refractoryFrames"], d["flushTailFrames"],
                                      d["holdFrames"], enroll_min))


def phrase(text):
    data = text.encode("utf-8")
    if len(data) > 256:
        raise ValueError("phrase text longer than 256 bytes")
    return chunk(b"PHRS", data)


def znorm_stats(mu, sigma, count, kind=ZNST_PER_UTTERANCE_MAX):
    if not sigma > 0:
        raise ValueError("sigma must be positive")
    return chunk(b"ZNST", struct.pack("<2f2I", mu, sigma, kind, count))


def impostors(segments):
    """Segments of frames x 40 features, stored as 8-bit values with a per-segment scale.

    The features span about +-20 with deviations near 4, so a step of a few hundredths
    is far below what the trunk resolves, and it keeps the pack under its size budget.
    """
    parts = [struct.pack("<2I", len(segments), net.N_MELS)]
    for seg in segments:
        seg = np.asarray(seg, np.float32)
        scale = float(np.max(np.abs(seg))) / 127 or 1.0
        q = np.clip(np.round(seg / scale), -127, 127).astype("i1").tobytes()
        parts.append(struct.pack("<2If", len(seg), 1, scale) + q + b"\0" * ((-len(q)) % 4))
    return chunk(b"IMPS", b"".join(parts))


def acoustic_model(detector, norm_start=None):
    return image(b"KWAM", [front_end(norm_start), trunk(detector.trunk)])


def keyphrase_model(detector, text, constants=None, second=()):
    """second: the SEMB and SSTG chunks of a second stage, or none."""
    return image(b"KWKP", [head(detector.head), detection(constants), phrase(text), *second])


def znorm_population(detector, mu, sigma, count, segments, constants=None):
    return image(b"KWZN", [znorm_stats(mu, sigma, count), impostors(segments), head(detector.head),
                           detection(constants)])


# The speech embedding's layer kinds, as the engine numbers them.
EMBEDDING_LAYER = {"conv": 0, "leaky": 1, "clamp": 2, "pool": 3}


def _f16(a):
    a = np.asarray(a, dtype="<f2")
    if not np.all(np.isfinite(a)):
        raise ValueError("non-finite weight")
    data = a.tobytes()
    return data + b"\0" * ((-len(data)) % 4)


def speech_embedding(emb):
    """SEMB: the frozen speech embedding (embedding.Embedding), its weights at 16 bits."""
    window = emb.real[0, 0].numpy()  # bin 0's row of the windowed DFT is the window itself
    layers = []
    for layer in emb.layers:
        kind = EMBEDDING_LAYER[layer[0]]
        if layer[0] == "conv":
            _, w, b, p = layer
            w = w.numpy()
            out_ch, in_ch, kf, kb = w.shape
            layers.append(struct.pack("<9If", kind, in_ch, out_ch, kf, kb, p[0], p[1], p[2], p[3], 0.0)
                          + _f16(w) + _f32(np.zeros(out_ch) if b is None else b.numpy()))
        elif layer[0] == "pool":
            kf, kb = layer[1]
            layers.append(struct.pack("<9If", kind, 0, 0, kf, kb, 0, 0, 0, 0, 0.0))
        else:
            layers.append(struct.pack("<9If", kind, 0, 0, 0, 0, 0, 0, 0, 0, layer[1]))
    bands = emb.mel_weights.shape[1]
    return chunk(b"SEMB", struct.pack("<6I", embedding.HOP, embedding.FFT, bands, embedding.FRAMES, embedding.STEP,
                                      len(layers))
                 + _f32(window) + _f32(emb.mel_weights.numpy()) + _f32(emb.band_floor.numpy()) + b"".join(layers))


def second_stage(head, mu, sigma, gate, closed):
    """SSTG: the head over the last embeddings, its logit statistics, and when it runs: from a
    detector z-score of `gate` on; below it the stage adds `closed`."""
    c = head.conv.weight.detach().numpy()
    hidden, dims, window = c.shape
    t = lambda p: p.detach().numpy()
    return chunk(b"SSTG", struct.pack("<3I", window, hidden, dims) + _f16(c) + _f32(t(head.conv.bias))
                 + _f32(t(head.norm1.weight)) + _f32(t(head.norm1.bias))
                 + _f32(t(head.linear.weight)) + _f32(t(head.linear.bias))
                 + _f32(t(head.norm2.weight)) + _f32(t(head.norm2.bias))
                 + _f32(t(head.out.weight)[0]) + _f32(t(head.out.bias))
                 + struct.pack("<4f", mu, sigma, gate, closed))
