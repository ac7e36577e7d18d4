"""The adapter's five operations for host scripting, with raw values and HRESULTs kept.

The host's model-data stream is any binary stream-like object (io.BytesIO, a file opened "r+b"):
its content is handed to the adapter in a COM memory stream, and what the operation left there
is written back when it changed. None passes a null stream.
"""

import dataclasses
import logging
import os

from . import _configuration, _kovra, _samples
from .detector import LIBRARY

S_OK = 0
E_FAIL = -2147467259          # 0x80004005
E_POINTER = -2147467261       # 0x80004003
E_INVALIDARG = -2147024809    # 0x80070057
E_OUTOFMEMORY = -2147024882   # 0x8007000E

LOGGER = logging.getLogger("kovra_wov.adapter")
NOT_DETECTED_LINE = "[VerifyUserKeyword] Exit. Key-phrase detected: FALSE."


class AdapterError(_kovra.Error):
    """An operation answered a failure; `hresult` is its code (signed 32-bit), `operation` its name,
    `line` the adapter's first failure line."""

    def __init__(self, operation, hresult, line):
        self.operation = operation
        self.hresult = hresult
        self.line = line
        self.exit_code = 4
        text = f"{operation} failed: {_kovra.hresult_name(hresult)}"
        super().__init__(text + (f" {line}" if line else ""))


@dataclasses.dataclass(frozen=True)
class Capabilities:
    supports_user_models: bool
    keywords: tuple
    languages: tuple
    media_type: dict


@dataclasses.dataclass(frozen=True)
class DetectionResult:
    keyword_id: int
    language: int
    user_matched: bool
    keyword_start: int
    keyword_end: int


def _read(stream):
    if stream is None:
        return None
    if isinstance(stream, (bytes, bytearray)):
        raise TypeError("the model stream must be a binary stream-like object (io.BytesIO, a file), not bytes")
    stream.seek(0)
    return bytes(stream.read())


def _write_back(stream, before, after):
    if stream is None or after is None or after == before:
        return
    stream.seek(0)
    stream.write(after)
    stream.truncate()
    if hasattr(stream, "flush"):
        stream.flush()


def _recording(recording, what):
    if recording is None:
        return None
    return _samples.as_float(recording, what)


class Adapter:
    """One adapter over a configuration file, as a host creates it (pattern type and version as kwd's).

    log_level: 0 to 5 in place of the registry's LoggerLevel; lines go to the logging logger
    "kovra_wov.adapter" (level 1 ERROR, 2 and 3 WARNING, 4 INFO, 5 DEBUG). Operations on one
    object take turns; the GIL is released while they run.
    """

    def __init__(self, configuration=None, log_level=None):
        configuration = _configuration.configuration_of(configuration)
        self.configuration = configuration
        with _configuration.loadable(configuration) as loadable:
            self._adapter = _kovra.Adapter(loadable, log_level, LIBRARY, LOGGER)

    @property
    def lines(self):
        """Every line the last operation logged, whatever the level."""
        return list(self._adapter.heard)

    def _check(self, operation, hresult):
        if hresult < 0:
            raise AdapterError(operation, hresult, self._adapter.failure)
        return hresult

    def capabilities(self):
        hresult, supports, keywords, languages, media = self._adapter.capabilities()
        self._check("GetCapabilities", hresult)
        return Capabilities(bool(supports), tuple(keywords), tuple(languages), dict(media))

    def verify_user_keyword(self, recording, keyword_id=1, language=1033, keyword_byte_pos=0, model_data=None):
        """True for S_OK, False when the adapter answered E_FAIL because the phrase was not detected;
        AdapterError for every other failure."""
        before = _read(model_data)
        hresult, after = self._adapter.verify_user_keyword(before, keyword_id, language, keyword_byte_pos,
                                                           _recording(recording, "the recording"))
        _write_back(model_data, before, after)
        if hresult == E_FAIL and NOT_DETECTED_LINE in self._adapter.heard:
            return False
        self._check("VerifyUserKeyword", hresult)
        return True

    def compute_and_add_user_model_data(self, model_data, recordings, keyword_id=1, language=1033,
                                        keyword_byte_pos=None):
        """Trains a user model and stores it in `model_data` (the whole content replaced)."""
        before = _read(model_data)
        if recordings is not None:
            recordings = [_recording(recording, f"recording {index + 1}") for index, recording in enumerate(recordings)]
        positions = list(keyword_byte_pos) if keyword_byte_pos is not None else []
        hresult, after = self._adapter.compute_and_add_user_model_data(before, keyword_id, language, positions,
                                                                       recordings)
        # What the operation left in the stream, as a host's stream would keep it, failure or not.
        _write_back(model_data, before, after)
        self._check("ComputeAndAddUserModelData", hresult)

    def build_arming_pattern_data(self, model_data, keyword_id=1, language=1033, selectors=None):
        """The arming block (bytes). `selectors`, a list of (keyword, language) pairs, replaces the one
        made of keyword_id and language (the adapter takes exactly one)."""
        if selectors is None:
            selectors = [(keyword_id, language)]
        hresult, pattern = self._adapter.build_arming_pattern_data(_read(model_data),
                                                                   [(int(k), int(l)) for k, l in selectors])
        self._check("BuildArmingPatternData", hresult)
        return pattern

    def parse_detection_result_data(self, result, model_data=b""):
        """The fields of a detection result block. model_data: a stream-like object, None for a
        null stream, or by default an empty stream (the adapter never reads it)."""
        stream = b"" if isinstance(model_data, bytes) and model_data == b"" else _read(model_data)
        hresult, keyword, language, user, start, end = self._adapter.parse_detection_result_data(stream, bytes(result))
        self._check("ParseDetectionResultData", hresult)
        return DetectionResult(keyword, language, bool(user), start, end)
