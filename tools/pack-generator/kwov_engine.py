"""The engine library driven through ctypes, in the call order the adapter's wrapper uses."""

import ctypes
import time

import numpy as np

# Engine identifiers, as engine/KovraWovSDK.h names them.
ATTRIBUTE_FIRMWARE_CONSTRAINTS = 19
BIN_ATTRIBUTE_ACOUSTIC_MODEL = 1
BIN_ATTRIBUTE_ZNORM_POPULATION = 2
COMPONENT_VAD = 2
COMPONENT_KPD = 4
OUTPUT_VAD_STATE = 2
OUTPUT_VAD_QUALITY = 6
STATUS_NO_SCORES = -1
STATUS_BUFFER_TOO_SMALL = 2


class Engine:
    def __init__(self, library):
        self.lib = ctypes.CDLL(library)
        lib = self.lib
        u32p = ctypes.POINTER(ctypes.c_uint32)
        lib.KWoVSetAttribute.argtypes = [ctypes.c_int32, ctypes.c_char_p]
        lib.KWoVSetBinAttribute.argtypes = [ctypes.c_int32, ctypes.c_void_p]
        lib.KWoVInitSession.argtypes = [u32p]
        lib.KWoVInit.argtypes = [ctypes.c_uint32, ctypes.c_int32]
        lib.KWoVSetModel.argtypes = [ctypes.c_uint32, ctypes.c_void_p]
        lib.KWoVFeedAudioFrame.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_int16), ctypes.c_uint32]
        lib.KWoVFlush.argtypes = [ctypes.c_uint32]
        lib.KWoVStartEnrollment.argtypes = [ctypes.c_uint32]
        lib.KWoVStartEnrollmentUtterance.argtypes = [ctypes.c_uint32, ctypes.c_int32]
        lib.KWoVFinalizeEnrollmentUtterance.argtypes = [ctypes.c_uint32]
        lib.KWoVFinalizeEnrollment.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p)]
        lib.KWoVPrepareLpeData.argtypes = [ctypes.c_uint32, ctypes.c_void_p, u32p]
        lib.KWoVDestroySession.argtypes = [ctypes.c_uint32]
        lib.KWoVGetScores.argtypes = [ctypes.c_uint32, ctypes.POINTER(ctypes.c_float), u32p]
        lib.KWoVGetIntOutput.argtypes = [ctypes.c_uint32, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32), u32p]
        self._keep = []

    def _check(self, what, status):
        if status != 0:
            raise RuntimeError(f"{what} failed with engine status {status}")

    def _session(self, acoustic, znorm, constraints):
        lib = self.lib
        self._check("constraints", lib.KWoVSetAttribute(ATTRIBUTE_FIRMWARE_CONSTRAINTS, constraints.encode()))
        if acoustic is not None:
            self._check("acoustic model", lib.KWoVSetBinAttribute(BIN_ATTRIBUTE_ACOUSTIC_MODEL, acoustic))
        if znorm is not None:
            self._check("znorm population", lib.KWoVSetBinAttribute(BIN_ATTRIBUTE_ZNORM_POPULATION, znorm))
        session = ctypes.c_uint32(0)
        status = lib.KWoVInitSession(ctypes.byref(session))
        self._check("session", status)
        s = session.value
        for component, what in ((COMPONENT_VAD, "vad"), (COMPONENT_KPD, "kpd")):
            status = lib.KWoVInit(s, component)
            if status != 0:
                lib.KWoVDestroySession(s)
                self._check(what, status)
        return s

    def scores(self, acoustic, znorm, model, samples, constraints=""):
        """Per-hop scores of int16 samples, fed in one piece then flushed; and the engine time in seconds."""
        lib = self.lib
        s = self._session(acoustic, znorm, constraints)
        out = []
        try:
            t0 = time.perf_counter()
            self._check("set model", lib.KWoVSetModel(s, model))
            x = np.ascontiguousarray(samples, dtype=np.int16)
            step = 160 * 2000  # well under the 4096 scores the engine keeps
            buf = (ctypes.c_float * 4096)()
            for i in range(0, len(x), step):
                part = x[i:i + step]
                self._check("feed", lib.KWoVFeedAudioFrame(
                    s, part.ctypes.data_as(ctypes.POINTER(ctypes.c_int16)), len(part)))
                self._drain(s, buf, out)
            while lib.KWoVFlush(s) == 0:
                self._drain(s, buf, out)
            return np.asarray(out, np.float32), time.perf_counter() - t0
        finally:
            lib.KWoVDestroySession(s)

    def verify(self, acoustic, znorm, model, samples, threshold, quality_threshold, constraints=""):
        """The adapter's verdict on one take, as its wrapper reaches it: frames of 160 samples, the
        scores and the VAD read after each, feeding stopped once detected, the engine drained, and a
        detection kept only when the mean VAD quality over speech frames reaches quality_threshold.
        Returns (verdict, best score, quality or None when nothing was detected)."""
        lib = self.lib
        s = self._session(acoustic, znorm, constraints)
        try:
            self._check("set model", lib.KWoVSetModel(s, model))
            x = np.ascontiguousarray(samples, dtype=np.int16)
            buf = (ctypes.c_float * 4096)()
            state = {"detected": False, "best": -3.4028235e38, "qsum": 0, "qcount": 0}

            def scores():
                count = ctypes.c_uint32(4096)
                status = lib.KWoVGetScores(s, buf, ctypes.byref(count))
                if status != 0:
                    return status
                for v in buf[:count.value]:
                    if not state["detected"] and v > threshold:
                        state["detected"] = True
                    elif state["detected"] and v < threshold:
                        state["detected"] = False
                    state["best"] = max(state["best"], v)
                    if state["detected"]:
                        break
                return 0

            def vad():
                value, count = ctypes.c_int32(0), ctypes.c_uint32(1)
                status = lib.KWoVGetIntOutput(s, OUTPUT_VAD_STATE, ctypes.byref(value), ctypes.byref(count))
                if value.value == 0:
                    quality = ctypes.c_int32(0)
                    status = lib.KWoVGetIntOutput(s, OUTPUT_VAD_QUALITY, ctypes.byref(quality), ctypes.byref(count))
                    state["qsum"] += quality.value
                    state["qcount"] += 1
                return status

            frame = 160
            offset = 0
            while True:
                part = np.zeros(frame, np.int16)
                chunk = x[offset:offset + frame]
                part[:len(chunk)] = chunk
                if lib.KWoVFeedAudioFrame(s, part.ctypes.data_as(ctypes.POINTER(ctypes.c_int16)), frame) != 0:
                    break
                scores()
                if vad() == 0 and state["detected"]:
                    break
                if offset + frame > len(x):
                    break
                offset += frame
            status = lib.KWoVFlush(s)
            while status == 0:
                scores()
                status = vad()
                if state["detected"] or status != 0:
                    break
                status = lib.KWoVFlush(s)
            if not state["detected"]:
                return False, state["best"], None
            quality = int(state["qsum"] / state["qcount"]) if state["qcount"] > 0 else 0
            return quality >= quality_threshold, state["best"], quality
        finally:
            lib.KWoVDestroySession(s)

    def _drain(self, s, buf, out):
        count = ctypes.c_uint32(4096)
        status = self.lib.KWoVGetScores(s, buf, ctypes.byref(count))
        if status == 0:
            out.extend(buf[:count.value])
        elif status != STATUS_NO_SCORES:
            self._check("scores", status)

    def enroll(self, acoustic, znorm, constraints, takes, frame=150):
        """Returns the user model package ("KWOV") made from int16 takes and the engine time, or raises."""
        lib = self.lib
        t0 = time.perf_counter()
        s = self._session(acoustic, znorm, constraints)
        try:
            self._check("start enrolment", lib.KWoVStartEnrollment(s))
            for take in takes:
                take = np.ascontiguousarray(take, dtype=np.int16)
                self._check("start utterance", lib.KWoVStartEnrollmentUtterance(s, 0))
                for i in range(0, len(take), frame):
                    part = take[i:i + frame]
                    self._check("feed", lib.KWoVFeedAudioFrame(
                        s, part.ctypes.data_as(ctypes.POINTER(ctypes.c_int16)), len(part)))
                while lib.KWoVFlush(s) == 0:
                    pass
                lib.KWoVFinalizeEnrollmentUtterance(s)
            model = ctypes.c_void_p()
            self._check("finalize enrolment", lib.KWoVFinalizeEnrollment(s, ctypes.byref(model)))
            self._check("set model", lib.KWoVSetModel(s, model))
            size = ctypes.c_uint32(0)
            self._check("package size", lib.KWoVPrepareLpeData(s, None, ctypes.byref(size)))
            buf = ctypes.create_string_buffer(size.value)
            self._check("package", lib.KWoVPrepareLpeData(s, buf, ctypes.byref(size)))
            return buf.raw[:size.value], time.perf_counter() - t0
        finally:
            lib.KWoVDestroySession(s)
