"""Wake on voice in Python: the keyword detector adapter, its reference engine and the simulated
hardware detector that kwd drives, over the same libraries.

    import kovra_wov
    audio = kovra_wov.read_audio("tools/samples/en-US/stream.wav")
    print(kovra_wov.Detector(pack="en-US").detect(audio))
"""

import numpy as _numpy

from . import _kovra

if int(_numpy.__version__.split(".")[0]) >= 2 and _kovra.PYBIND11_VERSION < (2, 12):
    raise ImportError(f"kovra_wov was built with pybind11 {'.'.join(map(str, _kovra.PYBIND11_VERSION))}, which "
                      f"cannot read NumPy {_numpy.__version__} arrays: rebuild it with pybind11 2.12 or later "
                      "(pip install ./python does), or use NumPy 1")

from ._kovra import Error  # noqa: E402
from .adapter import Adapter, AdapterError, Capabilities, DetectionResult
from .detector import Detection, Detector, read_audio
from .enrolment import UserModel, Verification, enroll, verify

__all__ = ["Adapter", "AdapterError", "Capabilities", "Detection", "DetectionResult", "Detector", "Error",
           "UserModel", "Verification", "enroll", "read_audio", "verify"]
__version__ = "1.0.0"
