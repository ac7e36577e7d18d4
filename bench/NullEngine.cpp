// An engine that does nothing: it answers every call at once, so the adapter's own work
// (conversion, framing, the calls themselves) is what a benchmark of feeding measures.
// It reports 160-sample frames, a speech VAD state (so both VAD reads happen) and no scores.

#include <cstdint>

#include "engine/KovraWovSDK.h"

namespace {
constexpr int32_t kFrameSize = 160;
constexpr int32_t kSpeech = 0;
constexpr int32_t kQuality = 30;
}  // namespace

extern "C" {
KWOV_API int32_t KWoVSetAttribute(int32_t, const char*) { return 0; }
KWOV_API int32_t KWoVSetBinAttribute(int32_t, const void*) { return 0; }
KWOV_API int32_t KWoVInitSession(uint32_t* session) {
    *session = 1;
    return 0;
}
KWOV_API int32_t KWoVInit(uint32_t, int32_t) { return 0; }
KWOV_API int32_t KWoVSetModel(uint32_t, const void*) { return 0; }
KWOV_API int32_t KWoVFeedAudioFrame(uint32_t, const int16_t*, uint32_t) { return 0; }
KWOV_API int32_t KWoVGetScores(uint32_t, float* scores, uint32_t* count) {
    if (scores == nullptr) {
        *count = 1;
        return 0;
    }
    return KovraWovSdk::StatusNoScores;
}
KWOV_API int32_t KWoVGetIntOutput(uint32_t, int32_t outputId, int32_t* values, uint32_t* count) {
    *count = 1;
    if (values != nullptr) {
        values[0] = outputId == KovraWovSdk::OutputFrameSize  ? kFrameSize
                    : outputId == KovraWovSdk::OutputVadState ? kSpeech
                                                              : kQuality;
    }
    return 0;
}
KWOV_API int32_t KWoVFlush(uint32_t) { return KovraWovSdk::StatusDrained; }
KWOV_API int32_t KWoVStartEnrollment(uint32_t) { return 0; }
KWOV_API int32_t KWoVStartEnrollmentUtterance(uint32_t, int32_t) { return 0; }
KWOV_API int32_t KWoVFinalizeEnrollmentUtterance(uint32_t) { return 0; }
KWOV_API int32_t KWoVFinalizeEnrollment(uint32_t, void**) { return 1; }
KWOV_API int32_t KWoVPrepareLpeData(uint32_t, uint8_t*, uint32_t*) { return 1; }
KWOV_API int32_t KWoVDestroySession(uint32_t) { return 0; }
}
