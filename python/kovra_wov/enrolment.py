"""Verification of one take and enrolment of a user model, as kwd verify and kwd enroll do them."""

import dataclasses
import os

from . import _configuration, _kovra, _samples
from .detector import LIBRARY, LOGGER


@dataclasses.dataclass(frozen=True)
class Verification:
    """VerifyUserKeyword's verdict, with the take's best score under the predefined model and its threshold."""

    detected: bool
    score: float
    threshold: float
    reason: str

    def __bool__(self):
        return self.detected


def _host(pack, language):
    configuration = _configuration.configuration_of(pack)
    return configuration, _configuration.choose_language(configuration, language)


def verify(take, rate=_samples.ENGINE_RATE, pack="en-US", language=None, log_level=None):
    """Does the take (mono int16 or float32, at most 5 minutes) hold the key phrase?"""
    audio = _samples.as_float(take, "the take")
    rate = _samples.check_rate(rate)
    configuration, language = _host(pack, language)
    with _configuration.loadable(configuration) as loadable:
        detected, score, threshold = _kovra.verify(loadable, language, log_level, LIBRARY, LOGGER, audio, rate)
    if detected:
        reason = "the key phrase was detected"
    elif score < threshold:
        reason = f"the key phrase was not detected: best score {score:.2f} is under the threshold {threshold:.2f}"
    else:
        reason = (f"the key phrase was not detected: the score reached {score:.2f} (threshold {threshold:.2f}) "
                  "but the adapter's checks of the take refused it")
    return Verification(bool(detected), score, threshold, reason)


@dataclasses.dataclass(frozen=True)
class UserModel:
    """A user model (the engine's package, beginning "KWOV"), the language it was trained for,
    which takes trained it and which were refused, and why."""

    data: bytes
    language: int = None
    used: tuple = ()
    refused: dict = dataclasses.field(default_factory=dict)

    def save(self, path):
        """Writes the model as kwd does: a temporary file beside `path`, then a rename, so the
        file is either the old one or the new one."""
        _kovra.save_user_model(os.path.abspath(os.fspath(path)), self.data)

    @classmethod
    def load(cls, path, language=None):
        """Reads a model file; raises kovra_wov.Error when it is missing or damaged."""
        return cls(_kovra.load_user_model(os.path.abspath(os.fspath(path))), language)

    def __bytes__(self):
        return self.data


def enroll(takes, min_takes=3, rate=_samples.ENGINE_RATE, pack="en-US", language=None, log_level=None):
    """Trains a user model from the takes that hold the key phrase (each verified first, as an
    enrolment screen does); raises kovra_wov.Error when fewer than `min_takes` do."""
    if isinstance(min_takes, bool) or not isinstance(min_takes, int) or min_takes < 1:
        raise ValueError(f"min_takes must be a positive integer, not {min_takes!r}")
    takes = [_samples.as_float(take, f"take {index + 1}") for index, take in enumerate(takes)]
    if not takes:
        raise ValueError("enroll needs at least one take")
    rate = _samples.check_rate(rate)
    configuration, language = _host(pack, language)
    with _configuration.loadable(configuration) as loadable:
        data, used, refused = _kovra.enroll(loadable, language, log_level, LIBRARY, LOGGER, takes, rate, min_takes)
    return UserModel(data, language, tuple(used),
                     {index: "the key phrase was not detected in it" for index in refused})
