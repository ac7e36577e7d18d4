"""Training of the detector on per-frame targets.

A positive clip is labelled 1 on the frames just after the phrase ends, 0
before the phrase and once the phrase has left the receptive field, and is
ignored in between (the network may still be deciding there). Near misses and
unrelated speech are 0 everywhere; near misses weigh more, and the negatives
that scored highest in the last pass are drawn more often in the next. Besides
the per-frame loss, a peak loss acts on each crop's highest relevant frame.
"""

import math
import time

import numpy as np
import torch
import torch.nn.functional as F

import model as net

HOP = 160
CROP = 256         # frames of a training crop for the default network (receptive field 127) ...
WARM = 64          # ... of which the first only provide context for the loss
POS_BEFORE = 3     # positive target from end-3 ...
POS_AFTER = 25     # ... to end+25 frames
EARLY_IGNORE = 30  # frames before the end where the network may already rise
WEIGHTS = {"pos": 4.0, "near": 3.0, "neg": 1.0}
PEAK_WEIGHT = 0.5
HARD_SAMPLE = 3000  # negatives scored after each pass for hard-negative mining
MASKING = True


def end_frame(clip):
    return clip["phrase_end"] // HOP


def targets(clip, n, receptive_field):
    """Per-frame target and weight for one clip of n frames, for a network that sees receptive_field frames."""
    y = np.zeros(n, np.float32)
    w = np.full(n, WEIGHTS[clip["kind"]], np.float32)
    if clip["kind"] == "pos":
        e = end_frame(clip)
        w[:] = 1.0
        w[max(0, e - EARLY_IGNORE):min(n, e + receptive_field)] = 0.0
        lo, hi = max(0, e - POS_BEFORE), min(n, e + POS_AFTER)
        y[lo:hi] = 1.0
        w[lo:hi] = WEIGHTS["pos"]
    return y, w


def crop_frames(receptive_field):
    """(crop, warm) frames for a network that sees receptive_field frames: a wider view gets
    longer crops with more context before the loss."""
    extra = max(0, receptive_field - 127)
    return CROP + extra // 2, WARM + extra // 4


def _crop(rng, clip, feats, receptive_field):
    n = len(feats)
    crop, warm = crop_frames(receptive_field)
    if clip["kind"] == "pos":
        e = end_frame(clip)
        # Put the phrase end where the loss sees it, with full context when the clip allows.
        off = e - int(rng.integers(warm + 10, crop - POS_AFTER))
        off = int(np.clip(off, 0, max(0, n - crop)))
    else:
        off = int(rng.integers(0, max(1, n - crop + 1)))
    x = np.zeros((crop, feats.shape[1]), np.float32)
    seg = feats[off:off + crop]
    x[:len(seg)] = seg
    y, w = targets(clip, n, receptive_field)
    yc, wc = np.zeros(crop, np.float32), np.zeros(crop, np.float32)
    yc[:len(seg)], wc[:len(seg)] = y[off:off + crop], w[off:off + crop]
    if off > 0:
        wc[:warm] = 0.0
    if MASKING and rng.random() < 0.5:
        # Masked bands and a masked stretch stand for channels and noises never synthesised.
        b = int(rng.integers(1, 9))
        lo = int(rng.integers(0, x.shape[1] - b + 1))
        x[:, lo:lo + b] = 0.0
        t = int(rng.integers(1, 16))
        start = int(rng.integers(0, crop - t + 1))
        x[start:start + t] = 0.0
    return x, yc, wc


def clip_scores(detector, clips, feats, batch_frames=60000):
    """Per-clip peak logit: for positives within the frames just after the phrase, else anywhere."""
    detector.eval()
    out = np.zeros(len(clips), np.float32)
    with torch.no_grad():
        for i, (c, f) in enumerate(zip(clips, feats)):
            logit = detector(torch.from_numpy(f.T[None].copy()))[0].numpy()
            if c["kind"] == "pos":
                e = end_frame(c)
                out[i] = logit[max(0, e - 10):e + 60].max()
            else:
                out[i] = logit.max()
    detector.train()
    return out


def rate_at_false_accepts(scores, kinds, fa=0.02):
    neg = np.sort(scores[kinds != "pos"])[::-1]
    pos = scores[kinds == "pos"]
    if len(neg) == 0 or len(pos) == 0:
        return float("nan"), float("nan")
    k = max(0, int(math.floor(fa * len(neg))) - 1)
    thr = neg[k] if fa * len(neg) >= 1 else neg[0]
    return float(np.mean(pos > thr)), float(thr)


def train(train_clips, train_feats, val_clips, val_feats, epochs, seed, log=print, batch=48, lr=3e-3, shape=None):
    """shape: the network's width, trunk_dilations and head_dilation (model.Detector's; default its own)."""
    # Runs repeat bit for bit with the same number of threads; PyTorch's deterministic mode
    # would make the dilated convolutions' backward pass some thirty times slower.
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)
    detector = net.Detector(**(shape or {}))
    opt = torch.optim.Adam(detector.parameters(), lr=lr)
    kinds = np.array([c["kind"] for c in train_clips])
    vkinds = np.array([c["kind"] for c in val_clips])
    draw = np.ones(len(train_clips))
    steps_per_epoch = int(math.ceil(len(train_clips) / batch))
    total = epochs * steps_per_epoch
    step = 0
    best = None
    for epoch in range(epochs):
        t0 = time.time()
        order = rng.choice(len(train_clips), size=len(train_clips), p=draw / draw.sum())
        losses = []
        for b in range(steps_per_epoch):
            idx = order[b * batch:(b + 1) * batch]
            xs, ys, ws = zip(*(_crop(rng, train_clips[i], train_feats[i], detector.receptive_field) for i in idx))
            x = torch.from_numpy(np.stack(xs).transpose(0, 2, 1).copy())
            y = torch.from_numpy(np.stack(ys))
            w = torch.from_numpy(np.stack(ws))
            for g in opt.param_groups:
                g["lr"] = lr * 0.5 * (1 + math.cos(math.pi * step / total))
            logit = detector(x)
            frame_loss = (F.binary_cross_entropy_with_logits(logit, y, reduction="none") * w).sum() / w.sum()
            # The peak decides a detection: push each positive's best target frame up and each
            # negative's highest frame down.
            pos = (y > 0.5).any(dim=1)
            masked = torch.where(torch.where(pos[:, None], y > 0.5, w > 0), logit, torch.full_like(logit, -1e4))
            peak = masked.max(dim=1).values
            peak_w = torch.where(pos, torch.full_like(peak, WEIGHTS["pos"]), w.max(dim=1).values)
            peak_loss = (F.binary_cross_entropy_with_logits(peak, pos.float(), reduction="none") * peak_w).sum() \
                / peak_w.sum().clamp(min=1e-6)
            loss = frame_loss + PEAK_WEIGHT * peak_loss
            opt.zero_grad()
            loss.backward()
            opt.step()
            losses.append(loss.item())
            step += 1
        # Hard negatives: of a sample of negatives, the top quarter of peaks is drawn three
        # times as often in the next pass (scoring every negative costs more than the pass).
        neg_index = np.nonzero(kinds != "pos")[0]
        if len(neg_index) > HARD_SAMPLE:
            neg_index = np.sort(rng.choice(neg_index, HARD_SAMPLE, replace=False))
        neg_scores = clip_scores(detector, [train_clips[i] for i in neg_index], [train_feats[i] for i in neg_index])
        cut = np.quantile(neg_scores, 0.75)
        draw[neg_index] = np.where(neg_scores >= cut, 3.0, 1.0)
        msg = f"epoch {epoch + 1}/{epochs}: loss {np.mean(losses):.4f}"
        if val_clips and (epoch % 3 == 2 or epoch == epochs - 1):
            vs = clip_scores(detector, val_clips, val_feats)
            det, thr = rate_at_false_accepts(vs, vkinds, 0.02)
            msg += f", held-out detection {det * 100:.1f}% at 2% false accepts (logit {thr:.2f})"
        log(msg + f" [{time.time() - t0:.0f} s]")
        best = detector
    detector.eval()
    return best
