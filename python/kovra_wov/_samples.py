"""The audio a caller hands in, checked once: NumPy int16 or float32, one channel, any length."""

import numpy

LOWEST_RATE = 8000
HIGHEST_RATE = 384000
ENGINE_RATE = 16000


def check_rate(rate):
    if isinstance(rate, bool) or not isinstance(rate, (int, numpy.integer)):
        raise TypeError(f"rate must be an integer number of samples per second, not {type(rate).__name__}")
    if not LOWEST_RATE <= rate <= HIGHEST_RATE:
        raise ValueError(f"rate {rate} Hz is outside {LOWEST_RATE} to {HIGHEST_RATE} Hz")
    return int(rate)


def samples(audio, what="samples"):
    """A C-contiguous one-dimensional int16 or float32 array (copied only when it must be)."""
    if not isinstance(audio, numpy.ndarray):
        raise TypeError(f"{what} must be a NumPy array of int16 or float32, not {type(audio).__name__}")
    if audio.dtype != numpy.int16 and audio.dtype != numpy.float32:
        raise TypeError(f"{what} must be int16 or float32, not {audio.dtype}")
    if audio.ndim != 1:
        raise ValueError(f"{what} must be mono: a one-dimensional array, not of shape {audio.shape}")
    if not audio.flags.c_contiguous:
        audio = numpy.ascontiguousarray(audio)
    return audio


def as_float(audio, what="samples"):
    """float32 in -1..1, int16 scaled by 1/32768 as kwd reads 16-bit files."""
    audio = samples(audio, what)
    if audio.dtype == numpy.int16:
        return audio.astype(numpy.float32) / numpy.float32(32768.0)
    return audio
