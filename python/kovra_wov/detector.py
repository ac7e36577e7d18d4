"""Streaming detection: feed audio in pieces of any length, get the phrases completed in each."""

import dataclasses
import logging
import os

import numpy

from . import _configuration, _kovra, _samples

LIBRARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libKovraVoVorImplMultiPA.so")
LOGGER = logging.getLogger("kovra_wov")


@dataclasses.dataclass(frozen=True)
class Detection:
    """One phrase: where it lay in the stream (seconds from its start), the score that passed the
    threshold and that threshold, the language and keyword, and whether a user model fired."""

    start: float
    end: float
    score: float
    threshold: float
    language: int
    keyword: int = 1
    user_matched: bool = False


def _detections(found):
    return [Detection(*fields) for fields in found]


class Detector:
    """The simulated hardware detector armed through the adapter, as kwd detect arms it.

    pack: a shipped pack's name ("en-US", "de-DE"), a pack folder or a configuration file; None
    is the configuration of every shipped language. model: a user model file (kwd enroll, or
    UserModel.save) in place of the language's predefined model. threshold: the detector's
    threshold in score units in place of the arming block's. language: a Windows language
    identifier; by default 1033 when configured, else the pack's lowest. log_level: 0 to 5, in
    place of the registry's LoggerLevel; the adapter's lines go to the logging logger "kovra_wov".

    One object may be shared between threads: its calls take turns, and the GIL is released
    while it computes. Errors raise kovra_wov.Error with kwd's messages.
    """

    def __init__(self, pack="en-US", model=None, threshold=None, language=None, log_level=None):
        configuration = _configuration.configuration_of(pack)
        self.language = _configuration.choose_language(configuration, language)
        model = "" if model is None else os.path.abspath(os.fspath(model))
        if threshold is not None:
            threshold = float(threshold)
        with _configuration.loadable(configuration) as loadable:
            self._detector = _kovra.Detector(loadable, self.language, model, threshold, log_level, LIBRARY, LOGGER)
        self.threshold = self._detector.threshold
        self.user_model = self._detector.user_model

    def process(self, samples, rate=_samples.ENGINE_RATE):
        """Feeds mono int16 or float32 samples at `rate` (16 kHz by default; others are resampled);
        returns the detections in them. A hit is complete with the 10 ms frame whose score passed the
        threshold, so it comes from the call that carries that frame."""
        audio = _samples.samples(samples)
        if type(rate) is not int or rate != _samples.ENGINE_RATE:
            rate = _samples.check_rate(rate)
        if audio.dtype == numpy.int16:
            return _detections(self._detector.process_i16(audio, rate))
        return _detections(self._detector.process_f32(audio, rate))

    def finish(self):
        """Ends the stream: the detections in the engine's last frames; the next process() starts a
        new stream at 0 s."""
        return _detections(self._detector.finish())

    def reset(self):
        """Forgets the stream without reporting; the next process() starts at 0 s."""
        self._detector.reset()

    @property
    def scores(self):
        """Every 10 ms frame's score from the last process() or finish() call (float32 array)."""
        return self._detector.scores()

    @property
    def seconds(self):
        """Seconds of 16 kHz audio fed since the stream started."""
        return self._detector.seconds

    def detect(self, samples, rate=_samples.ENGINE_RATE):
        """A whole recording: process() then finish(), from a fresh stream."""
        self.reset()
        return self.process(samples, rate) + self.finish()


def read_audio(path):
    """An audio file as kwd reads it (WAV, FLAC, Ogg...; any rate and channel count): mono float32 at 16 kHz."""
    return _kovra.read_audio(os.fspath(path))
