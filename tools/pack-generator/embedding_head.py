"""The second stage's head: a small network over the last 16 speech embeddings (1.28 s), trained
on the embeddings of the training clips. The engine adds its z-score to the detector's.
"""

import math
import time

import numpy as np
import torch
import torch.nn as nn
import torch.nn.functional as F

import embedding

WINDOW = 16        # embeddings one output sees
HIDDEN = 64
DROPOUT = 0.3      # on the embeddings: the head must not lean on a few of their values
WEIGHT_DECAY = 0.01
# Near misses count four times as much as for the detector: the embedding hears "computer" in
# them as in the phrase, and the head must learn what comes before it.
WEIGHTS = {"pos": 4.0, "near": 12.0, "neg": 1.0}
PEAK_WEIGHT = 0.5
BATCH = 64
# Hard negatives: after a first training, the negatives the head scores highest count this much
# more in a second one from scratch.
MINED_SHARE = 0.1
MINED_WEIGHT = 4.0


class Head(nn.Module):
    def __init__(self, dims=embedding.DIMS, hidden=HIDDEN, window=WINDOW):
        super().__init__()
        self.conv = nn.Conv1d(dims, hidden, window)
        self.norm1 = nn.LayerNorm(hidden)
        self.linear = nn.Linear(hidden, hidden)
        self.norm2 = nn.LayerNorm(hidden)
        self.out = nn.Linear(hidden, 1)

    def forward(self, e):
        """e: (B, T, 96) -> logits (B, T - 15), one per window ending at each embedding."""
        x = self.conv(e.transpose(1, 2)).transpose(1, 2)
        x = F.relu(self.norm1(x))
        x = F.relu(self.norm2(self.linear(x)))
        return self.out(x).squeeze(-1)


def targets(clip, n):
    """Per output (its window ending at embedding k + 15): 1 once the phrase has ended (to
    350 ms after), no target while the phrase is half heard, 0 elsewhere and for negatives."""
    y = np.zeros(n, np.float32)
    if clip["kind"] != "pos":
        return y
    start, end = clip["phrase_start"], clip["phrase_end"]
    ends = np.array([embedding.end_sample(k + WINDOW - 1) for k in range(n)])
    y[ends > start + 0.5 * (end - start)] = -1
    y[(ends >= end - 800) & (ends <= end + 5600)] = 1
    return y


def train_mined(clips, embeddings, epochs, seed, log=print):
    """A head trained twice: the second time with the first head's hardest negatives emphasised."""
    first = train(clips, embeddings, epochs, seed, log=log)
    p = peaks(first, embeddings)
    negative = np.array([c["kind"] != "pos" for c in clips])
    hard = negative & (p >= np.quantile(p[negative], 1 - MINED_SHARE))
    log(f"head: {hard.sum()} hard negatives (peak logit from {p[hard].min():.2f}), trained again")
    return train(clips, embeddings, epochs, seed, log=log, emphasis=np.where(hard, MINED_WEIGHT, 1.0))


def train(clips, embeddings, epochs, seed, log=print, emphasis=None):
    """emphasis: a weight per clip (default 1) on its frames and its peak."""
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)
    head = Head()
    opt = torch.optim.AdamW(head.parameters(), lr=1e-3, weight_decay=WEIGHT_DECAY)
    E = [e.astype(np.float32) for e in embeddings]
    Y = [targets(c, max(len(e) - WINDOW + 1, 0)) for c, e in zip(clips, E)]
    kinds = [c["kind"] for c in clips]
    emphasis = np.ones(len(clips), np.float32) if emphasis is None else np.asarray(emphasis, np.float32)
    total = epochs * math.ceil(len(clips) / BATCH)
    step = 0
    for epoch in range(epochs):
        t0 = time.time()
        # Batches of similar lengths, in random order.
        order = np.argsort(np.array([len(e) for e in E]) + rng.uniform(0, 8, len(E)))
        batches = [order[s:s + BATCH] for s in range(0, len(order), BATCH)]
        losses = []
        for b in rng.permutation(len(batches)):
            idx = batches[b]
            T = max(len(E[i]) for i in idx)
            x = np.zeros((len(idx), T, embedding.DIMS), np.float32)
            y = np.full((len(idx), T - WINDOW + 1), -2, np.float32)
            for row, i in enumerate(idx):
                x[row, :len(E[i])] = E[i]
                y[row, :len(Y[i])] = Y[i]
            x, y = torch.from_numpy(x), torch.from_numpy(y)
            for g in opt.param_groups:
                g["lr"] = 1e-3 * 0.5 * (1 + math.cos(math.pi * step / total))
            z = head(F.dropout(x, DROPOUT))
            valid = y > -0.5
            w = torch.tensor([WEIGHTS[kinds[i]] for i in idx])[:, None].expand_as(y).clone()
            w = torch.where(y > 0.5, torch.full_like(w, WEIGHTS["pos"]), w) * valid
            clip_w = torch.from_numpy(emphasis[idx])
            w = w * clip_w[:, None]
            frame_loss = (F.binary_cross_entropy_with_logits(z, y.clamp(min=0), reduction="none") * w).sum() / w.sum()
            # As for the detector: each positive's best target output up, each negative's highest down.
            pos = (y > 0.5).any(1)
            peak = torch.where(torch.where(pos[:, None], y > 0.5, valid), z, torch.full_like(z, -1e4)).max(1).values
            peak_loss = (F.binary_cross_entropy_with_logits(peak, pos.float(), reduction="none") * clip_w).mean()
            loss = frame_loss + PEAK_WEIGHT * peak_loss
            opt.zero_grad()
            loss.backward()
            opt.step()
            step += 1
            losses.append(loss.item())
        log(f"head epoch {epoch + 1}/{epochs}: loss {np.mean(losses):.4f} [{time.time() - t0:.0f} s]")
    # The image stores the convolution at 16 bits; the statistics must see what the engine will.
    with torch.no_grad():
        head.conv.weight.copy_(head.conv.weight.half().float())
    head.eval()
    return head


def peaks(head, embeddings):
    """Each file's highest head logit. Files of similar length go through together: one call per
    file cost more in thread wake-ups than in arithmetic (minutes over a training set)."""
    out = np.full(len(embeddings), -1e4)
    usable = [i for i, e in enumerate(embeddings) if len(e) >= WINDOW]
    usable.sort(key=lambda i: len(embeddings[i]))
    with torch.no_grad():
        for s in range(0, len(usable), BATCH):
            idx = usable[s:s + BATCH]
            T = len(embeddings[idx[-1]])
            x = np.zeros((len(idx), T, embedding.DIMS), np.float32)
            for row, i in enumerate(idx):
                x[row, :len(embeddings[i])] = embeddings[i]
            z = head(torch.from_numpy(x)).numpy()
            # Each output sees only its own window, so the padding changes no valid output.
            for row, i in enumerate(idx):
                out[i] = z[row, :len(embeddings[i]) - WINDOW + 1].max()
    return out
