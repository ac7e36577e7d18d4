"""What Python adds on top of the engine: a 10-minute stream fed in 80 ms chunks through
Detector.process, against the same chunks fed by a C++ loop inside the extension (the same
detector, adapter and engine, no Python between chunks). Processor time of the calling thread,
the two alternated a few rounds; the medians and the overhead in percent are printed.

    python python/bench/overhead.py [--minutes 10] [--rounds 5]
"""

import argparse
import os
import statistics
import time

import numpy

import kovra_wov

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHUNK = 1280  # 80 ms at 16 kHz


def timed(work):
    start = time.thread_time()
    found = work()
    return time.thread_time() - start, found


def through_python(detector, audio):
    found = 0
    for begin in range(0, len(audio), CHUNK):
        found += len(detector.process(audio[begin:begin + CHUNK]))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()

    sample = kovra_wov.read_audio(os.path.join(ROOT, "tools", "samples", "en-US", "stream.wav"))
    length = int(arguments.minutes * 60 * 16000)
    audio = numpy.tile(sample, length // len(sample) + 1)[:length]
    pcm = numpy.round(audio * 32768.0).clip(-32768, 32767).astype(numpy.int16)
    python_float, python_int16, native = [], [], []
    for _ in range(arguments.rounds):
        detector = kovra_wov.Detector()
        seconds, found_native = timed(lambda: detector._detector.feed_in_chunks(audio, CHUNK))
        native.append(seconds)
        detector = kovra_wov.Detector()
        seconds, found_python = timed(lambda: through_python(detector, audio))
        python_float.append(seconds)
        detector = kovra_wov.Detector()
        seconds, found_int16 = timed(lambda: through_python(detector, pcm))
        python_int16.append(seconds)
        assert found_python == found_native == found_int16, (found_python, found_native, found_int16)

    base = statistics.median(native)
    print(f"stream {length / 16000 / 60:.1f} min in {length // CHUNK} chunks of 80 ms, "
          f"{found_native} detections, {arguments.rounds} rounds (median processor seconds of the thread)")
    print(f"  C++ loop (engine, detector, adapter)   {base:8.3f} s   real-time factor {base / (length / 16000):.5f}")
    for name, times in (("Python, float32 chunks", python_float), ("Python, int16 chunks", python_int16)):
        median = statistics.median(times)
        print(f"  {name:<38} {median:8.3f} s   overhead {100 * (median - base) / base:+.2f} % "
              f"({1e6 * (median - base) / (length // CHUNK):.1f} us a chunk)")


if __name__ == "__main__":
    main()
