"""Listens on the default input device and prints each phrase as it is heard.

    pip install sounddevice        # optional: PortAudio through PyPI
    python python/examples/listen.py [--pack en-US] [--model me.kwov] [--seconds 30]

The device is opened at 16 kHz mono when it can be, else at its own rate (the detector resamples);
the audio arrives in 80 ms blocks, handed to the detector from the main thread.
"""

import argparse
import queue
import sys

import kovra_wov

BLOCK_SECONDS = 0.08


def main():
    parser = argparse.ArgumentParser(description="Wake on voice from the microphone.")
    parser.add_argument("--pack", default="en-US")
    parser.add_argument("--model", help="a user model file (kovra_wov.enroll, or kwd enroll)")
    parser.add_argument("--threshold", type=float)
    parser.add_argument("--seconds", type=float, help="stop after this long (default: until Ctrl-C)")
    arguments = parser.parse_args()
    try:
        import sounddevice
    except ImportError:
        sys.exit("listen.py needs sounddevice: pip install sounddevice")

    detector = kovra_wov.Detector(pack=arguments.pack, model=arguments.model, threshold=arguments.threshold)
    try:
        device = sounddevice.query_devices(kind="input")
    except sounddevice.PortAudioError as error:
        sys.exit(f"listen.py: no input device ({error})")
    try:
        sounddevice.check_input_settings(channels=1, samplerate=16000, dtype="int16")
        rate = 16000
    except sounddevice.PortAudioError:
        rate = int(device["default_samplerate"])
    blocks = queue.Queue()

    def heard(data, frames, time, status):
        if status:
            print(f"listen.py: {status}", file=sys.stderr)
        blocks.put(data[:, 0].copy())

    print(f"Listening at {rate} Hz for \"{arguments.pack}\" (threshold {detector.threshold:.2f}); Ctrl-C stops.")
    heard_seconds = 0.0
    try:
        with sounddevice.InputStream(samplerate=rate, channels=1, dtype="int16",
                                     blocksize=int(rate * BLOCK_SECONDS), callback=heard):
            while arguments.seconds is None or heard_seconds < arguments.seconds:
                block = blocks.get()
                heard_seconds += len(block) / rate
                for detection in detector.process(block, rate=rate):
                    print(f"{detection.start:8.2f} s  key phrase (score {detection.score:.2f})", flush=True)
    except KeyboardInterrupt:
        pass
    for detection in detector.finish():
        print(f"{detection.start:8.2f} s  key phrase (score {detection.score:.2f})")


if __name__ == "__main__":
    main()
