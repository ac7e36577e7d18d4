// A host logger that throws (out of memory while making a log text) lets the exception leave the
// operation, as every exception does. On the way out nothing is left behind: no engine session,
// no model buffer, no arming block (the sanitizer build's leak check sees the buffers). Each
// case throws at every log call in turn.

#include <new>
#include <vector>

#include <objbase.h>

#include "OperationsFixture.h"

namespace {

using KeywordDetectorAdapterImplementation::KeywordSelector;

// A user model as large as the shipped pack's, so a leak of it cannot go unseen.
std::vector<uint8_t> Package() {
    std::vector<uint8_t> package(314 * 1024, 0x5A);
    const char marker[] = {'K', 'W', 'O', 'V'};
    std::copy(marker, marker + 4, package.begin());
    return package;
}

class ThrowingLogInOperations : public OperationsFixture {
protected:
    // Runs `operation` with the nth log call throwing, for n = 1, 2, ... until it no longer throws.
    template <typename Operation>
    void ThrowAtEveryLogCall(Operation operation) {
        Adapter();
        for (int n = 1;; ++n) {
            ScriptedEngine::Reset();
            ScriptedEngine::SetLpeData(package);
            logger.Clear();
            logger.throwAtMessage = n;
            bool threw = false;
            try {
                operation();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            logger.throwAtMessage = 0;
            for (uint32_t session : ScriptedEngine::CreatedSessions()) {
                EXPECT_EQ(ScriptedEngine::DestroyCount(session), 1) << "log call " << n << ", session " << session;
            }
            if (!threw) {
                return;
            }
        }
    }

    // Arming; a block handed out is the host's, and freed here even when a later line threw.
    void Arm(IStream* stream) {
        const KeywordSelector selector{1, 1033};
        SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
        try {
            Adapter().BuildArmingPatternData(stream, &selector, 1, &pattern);
        } catch (...) {
            CoTaskMemFree(pattern);
            throw;
        }
        CoTaskMemFree(pattern);
    }

    const std::vector<uint8_t> package = Package();
};

TEST_F(ThrowingLogInOperations, EnrollmentLeavesNothingBehind) {
    MediaBufferPtr first = FloatRecording(std::vector<float>(8000, 0.25f));
    MediaBufferPtr second = FloatRecording(std::vector<float>(8000, -0.25f));
    IMFMediaBuffer* recordings[] = {first.get(), second.get()};
    int32_t positions[] = {0, 0};
    StreamHolder stream(CreateMemoryStream());
    ThrowAtEveryLogCall([&] {
        Adapter().ComputeAndAddUserModelData(stream.get(), {1, 1033}, positions, recordings, 2);
    });
}

TEST_F(ThrowingLogInOperations, ArmingWithAUserModelLeavesNothingBehind) {
    StreamHolder stream(CreateMemoryStream(package));
    ThrowAtEveryLogCall([&] { Arm(stream.get()); });
}

TEST_F(ThrowingLogInOperations, ArmingWithThePredefinedModelLeavesNothingBehind) {
    StreamHolder stream(CreateMemoryStream());
    ThrowAtEveryLogCall([&] { Arm(stream.get()); });
}

}  // namespace
