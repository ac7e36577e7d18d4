"""Detectors in threads: one object shared takes turns, separate objects run at once, the GIL is let go."""

import threading

import numpy

import kovra_wov


def test_separate_detectors_in_threads_agree(stream):
    expected = kovra_wov.Detector().detect(stream)
    results = [None] * 4

    def run(index):
        detector = kovra_wov.Detector()
        found = []
        for begin in range(0, len(stream), 1280 + index):
            found += detector.process(stream[begin:begin + 1280 + index])
        results[index] = found + detector.finish()

    threads = [threading.Thread(target=run, args=(index,)) for index in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 4


def test_one_detector_shared_between_threads(stream):
    detector = kovra_wov.Detector()
    chunks = [stream[begin:begin + 1280] for begin in range(0, 16000 * 4, 1280)]
    errors = []

    def run():
        try:
            for chunk in chunks:
                detector.process(chunk)
                assert len(detector.scores) <= 8
        except Exception as error:  # reported below, on the main thread
            errors.append(error)

    threads = [threading.Thread(target=run) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    # Every sample of every call was heard, one call at a time.
    assert detector.seconds == 4 * 4.0


def test_the_gil_is_released_while_detecting(stream):
    long_stream = numpy.tile(stream, 3)
    ticks = [0]
    running = threading.Event()
    stop = threading.Event()

    def count():
        running.set()
        while not stop.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    running.wait()
    try:
        detector = kovra_wov.Detector()
        before = ticks[0]
        detector.process(long_stream)
        during = ticks[0] - before
    finally:
        stop.set()
        counter.join()
    assert during > 0
