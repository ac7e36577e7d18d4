#!/usr/bin/python3
"""A timeline of what the detector saw, one panel per input file: the score, the threshold, the
hits and, with --truth, where the phrase was really said.

    kwd detect --scores scores.csv --json --truth tools/samples/en-US/stream.csv \\
        tools/samples/en-US/stream.wav > hits.jsonl
    /usr/bin/python3 tools/plot_scores.py scores.csv --hits hits.jsonl \\
        --truth tools/samples/en-US/stream.csv --waveform --out timeline.png

scores.csv is kwd's --scores file (file,seconds,score,threshold); --hits takes kwd's --json lines;
--truth the file given to kwd --truth (start,end, or file,start,end for several inputs);
--waveform draws each input's envelope above its scores (WAV files, 16-bit or 32-bit PCM).
"""

import argparse
import csv
import json
import os
import wave
from collections import OrderedDict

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


def same_file(named, path):
    """A truth row's or hit's file names an input as kwd matches them: the path, or its name alone."""
    return named in ("", path) or os.path.basename(named) == os.path.basename(path)


def read_scores(path):
    files = OrderedDict()
    with open(path) as f:
        for row in csv.DictReader(f):
            t, s, th = files.setdefault(row["file"], ([], [], []))
            t.append(float(row["seconds"]))
            s.append(float(row["score"]))
            th.append(float(row["threshold"]))
    return files


def read_truth(path):
    phrases = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            cells = [c.strip() for c in line.strip().split(",")]
            if not line.strip() or line.startswith("#"):
                continue
            try:
                numbers = [float(c) for c in cells[-2:]]
            except ValueError:
                if number == 1:
                    continue  # a heading
                raise SystemExit(f"{path}:{number}: expected start,end or file,start,end in seconds")
            phrases.append((cells[0] if len(cells) == 3 else "", numbers[0], numbers[1]))
    return phrases


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scores", help="kwd's --scores file")
    p.add_argument("--hits", help="kwd detect --json output: its detection lines are drawn")
    p.add_argument("--truth", help="the --truth file: each phrase is shaded where it was said")
    p.add_argument("--waveform", action="store_true", help="draw each input's envelope (the file must be a WAV)")
    p.add_argument("--out", default="timeline.png")
    a = p.parse_args()

    files = read_scores(a.scores)
    if not files:
        raise SystemExit(f"{a.scores} holds no scores")
    hits = []
    if a.hits:
        with open(a.hits) as f:
            hits = [d for d in map(json.loads, filter(str.strip, f)) if d.get("event") == "detection"]
    phrases = read_truth(a.truth) if a.truth else []
    if a.truth and len(files) > 1 and any(not name for name, _, _ in phrases):
        raise SystemExit(f"{a.truth} gives start,end without the audio file, which fits one input only")

    rows = len(files) * (2 if a.waveform else 1)
    ratios = [1, 2] * len(files) if a.waveform else [1] * len(files)
    fig, axes = plt.subplots(rows, 1, figsize=(12, 1.2 * sum(ratios) + 0.8), squeeze=False,
                             gridspec_kw={"height_ratios": ratios})
    axes = list(axes[:, 0])
    for index, (name, (times, scores, thresholds)) in enumerate(files.items()):
        panel = axes[index * 2 + 1] if a.waveform else axes[index]
        shared = [panel]
        if a.waveform:
            wave_axis = axes[index * 2]
            t, env = envelope(name)
            wave_axis.fill_between(t, -env, env, color="0.6", linewidth=0)
            wave_axis.set_ylabel("waveform")
            wave_axis.set_xticklabels([])
            wave_axis.sharex(panel)
            shared.append(wave_axis)
        panel.plot(times, scores, color="tab:blue", linewidth=0.8, label="score")
        panel.plot(times, thresholds, color="tab:red", linestyle="--", linewidth=1, label="threshold")
        said = [(s, e) for named, s, e in phrases if same_file(named, name)]
        for k, (start, end) in enumerate(said):
            for axis in shared:
                label = "phrase (--truth)" if k == 0 and axis is panel else None
                axis.axvspan(start, end, color="tab:orange", alpha=0.25, label=label)
        # kwd names the input alike in both files, so a hit belongs to the panel of that very name.
        mine = [h for h in hits if h.get("file", name) == name]
        for k, hit in enumerate(mine):
            panel.axvline(hit["end"], color="tab:green", linewidth=1)
            panel.plot([hit["end"]], [hit["score"]], "v", color="tab:green", label="hit" if k == 0 else None)
        panel.set_title(os.path.join(os.path.basename(os.path.dirname(name)), os.path.basename(name)), fontsize=10,
                        loc="left")
        panel.set_ylabel("score")
        panel.set_xlim(0, max(times[-1], max((e for _, e in said), default=0)))
        panel.legend(loc="upper right", fontsize=8)
    axes[-1].set_xlabel("seconds")
    fig.tight_layout()
    fig.savefig(a.out, dpi=100)
    print(f"wrote {a.out}")


if __name__ == "__main__":
    main()
