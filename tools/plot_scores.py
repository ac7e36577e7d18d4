#!/usr/bin/python3
"""A timeline of what the detector saw: the waveform's envelope, the score, the threshold and the hits.

    kwd detect --scores scores.csv --json tools/samples/en-US/stream.wav > hits.jsonl
    /usr/bin/python3 tools/plot_scores.py scores.csv --audio tools/samples/en-US/stream.wav \\
        --hits hits.jsonl --out timeline.png

scores.csv is kwd's --scores file (file,seconds,score,threshold); --hits takes kwd's --json lines.
"""

import argparse
import csv
import json
import wave

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def envelope(path, hop_seconds=0.01):
    with wave.open(path) as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype={2: np.int16, 4: np.int32}[width])
    x = data.reshape(-1, channels).mean(axis=1) / float(2 ** (8 * width - 1))
    hop = max(1, int(rate * hop_seconds))
    frames = len(x) // hop
    peaks = np.abs(x[:frames * hop]).reshape(frames, hop).max(axis=1)
    return np.arange(frames) * hop_seconds, peaks


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scores")
    p.add_argument("--audio", help="the WAV file the scores are of (16-bit or 32-bit PCM)")
    p.add_argument("--hits", help="kwd detect --json output: its detection lines are drawn")
    p.add_argument("--out", default="timeline.png")
    a = p.parse_args()

    times, scores, thresholds = [], [], []
    with open(a.scores) as f:
        for row in csv.DictReader(f):
            times.append(float(row["seconds"]))
            scores.append(float(row["score"]))
            thresholds.append(float(row["threshold"]))
    hits = []
    if a.hits:
        with open(a.hits) as f:
            hits = [d for d in map(json.loads, filter(str.strip, f)) if d.get("event") == "detection"]

    rows = 2 if a.audio else 1
    fig, axes = plt.subplots(rows, 1, figsize=(12, 2.4 * rows + 0.6), sharex=True, squeeze=False)
    axes = axes[:, 0]
    if a.audio:
        t, env = envelope(a.audio)
        axes[0].fill_between(t, -env, env, color="0.6", linewidth=0)
        axes[0].set_ylabel("waveform")
    ax = axes[-1]
    ax.plot(times, scores, color="tab:blue", linewidth=0.8, label="score")
    ax.plot(times, thresholds, color="tab:red", linestyle="--", linewidth=1, label="threshold")
    for hit in hits:
        for axis in axes:
            axis.axvspan(hit["start"], hit["end"], color="tab:green", alpha=0.25)
        ax.plot([hit["end"]], [hit["score"]], "v", color="tab:green")
    ax.set_xlabel("seconds")
    ax.set_ylabel("score")
    ax.legend(loc="upper right")
    fig.tight_layout()
    fig.savefig(a.out, dpi=100)
    print(f"wrote {a.out}")


if __name__ == "__main__":
    main()
