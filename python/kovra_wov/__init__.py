"""Wake on voice in Python: the keyword detector adapter, its reference engine and the simulated
hardware detector that kwd drives, over the same libraries.

    import kovra_wov
    audio = kovra_wov.read_audio("tools/samples/en-US/stream.wav")
    print(kovra_wov.Detector(pack="en-US").detect(audio))
"""

from ._kovra import Error
from .adapter import Adapter, AdapterError, Capabilities, DetectionResult
from .detector import Detection, Detector, read_audio
from .enrolment import UserModel, Verification, enroll, verify

__all__ = ["Adapter", "AdapterError", "Capabilities", "Detection", "DetectionResult", "Detector", "Error",
           "UserModel", "Verification", "enroll", "read_audio", "verify"]
__version__ = "1.0.0"
