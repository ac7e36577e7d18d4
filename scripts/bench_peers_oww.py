"""openWakeWord over WAV files as a user runs it: its shipped "hey jarvis" model through its own
ONNX runtime, 80 ms of audio per call, the model's state reset between files. Prints the number
of activations (score above 0.5).

    python bench_peers_oww.py FILE.wav...
"""

import sys
import wave

import numpy as np
from openwakeword.model import Model

CHUNK = 1280  # 80 ms, the size its documentation feeds


def main():
    model = Model(wakeword_models=["hey_jarvis"], inference_framework="onnx")
    activations = 0
    for path in sys.argv[1:]:
        with wave.open(path, "rb") as w:
            audio = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        for at in range(0, len(audio) - CHUNK + 1, CHUNK):
            scores = model.predict(audio[at:at + CHUNK])
            activations += sum(1 for s in scores.values() if s > 0.5)
        model.reset()
    print(activations)


if __name__ == "__main__":
    main()
