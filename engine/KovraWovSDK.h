/*
 * Declares the C interface of the keyword engine and the numeric identifiers passed to it.
 * Attributes are set without a session; everything else works on the handle from KWoVInitSession,
 * which ends with KWoVDestroySession. In between, components are initialized, a model is set, and
 * audio is fed frame by frame and then flushed.
 */
#pragma once

// The keyword engine library, imported by name (KovraWovSDK.dll / libKovraWovSDK.so).
// Every function returns 0 on success; other statuses are the engine's own.

#include <cstdint>

#if defined(_WIN32)
#if defined(KOVRA_WOV_SDK_BUILD)
// Defined only while the engine library itself is built; its users take the import branch.
#define KWOV_API __declspec(dllexport)
#else
#define KWOV_API __declspec(dllimport)
#endif
#else
#define KWOV_API __attribute__((visibility("default")))
#endif

extern "C" {
KWOV_API int32_t KWoVSetAttribute(int32_t id, const char* value);
KWOV_API int32_t KWoVSetBinAttribute(int32_t id, const void* image);
KWOV_API int32_t KWoVInitSession(uint32_t* session);
KWOV_API int32_t KWoVInit(uint32_t session, int32_t component);
KWOV_API int32_t KWoVSetModel(uint32_t session, const void* model);
KWOV_API int32_t KWoVFeedAudioFrame(uint32_t session, const int16_t* samples, uint32_t sampleCount);
// The wrapper calls this with null scores first to learn the count, then sizes its array from it.
KWOV_API int32_t KWoVGetScores(uint32_t session, float* scores, uint32_t* count);
KWOV_API int32_t KWoVGetIntOutput(uint32_t session, int32_t outputId, int32_t* values, uint32_t* count);
KWOV_API int32_t KWoVFlush(uint32_t session);
KWOV_API int32_t KWoVStartEnrollment(uint32_t session);
KWOV_API int32_t KWoVStartEnrollmentUtterance(uint32_t session, int32_t reserved);
KWOV_API int32_t KWoVFinalizeEnrollmentUtterance(uint32_t session);
KWOV_API int32_t KWoVFinalizeEnrollment(uint32_t session, void** phraseModel);
// Used the same way: a null buffer yields the size, a second call fills the buffer.
KWOV_API int32_t KWoVPrepareLpeData(uint32_t session, uint8_t* buffer, uint32_t* size);
KWOV_API int32_t KWoVDestroySession(uint32_t session);
}

// Engine identifiers the wrapper uses.
namespace KovraWovSdk {
constexpr int32_t AttributeFirmwareConstraints = 19;
constexpr int32_t AttributeLogLevel = 13;
constexpr int32_t BinAttributeAcousticModel = 1;
constexpr int32_t BinAttributeZnormPopulation = 2;
constexpr int32_t ComponentVad = 2;
constexpr int32_t ComponentKpd = 4;
constexpr int32_t OutputVadState = 2;
constexpr int32_t OutputFrameSize = 5;
constexpr int32_t OutputVadQuality = 6;
constexpr int32_t StatusBufferTooSmall = 2;
constexpr int32_t StatusNoScores = -1;
// Shares -1 with StatusNoScores, so the number has a meaning only together with the call that
// returned it.
constexpr int32_t StatusDrained = -1;
constexpr int32_t StatusUnusableAnswer = 11;  // the wrapper's own: unusable engine answer, recording not lockable
}  // namespace KovraWovSdk
