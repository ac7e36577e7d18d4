// A host logger that throws (out of memory while making a log text) lets the exception leave the
// wrapper, as every exception does; on the way out the engine session is destroyed exactly once
// and the recording unlocked. Each case throws at every log call in turn.

#include <new>

#include "WrapperFixture.h"

namespace {

class ThrowingLog : public WrapperFixture {
protected:
    // Runs `operation` with the nth log call throwing, for n = 1, 2, ... until it no longer
    // throws; after each run every session made is destroyed once and no recording is locked.
    template <typename Operation>
    void ThrowAtEveryLogCall(ScriptedMediaBuffer& recording, Operation operation) {
        for (int n = 1;; ++n) {
            ScriptedEngine::Reset();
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
            EXPECT_EQ(recording.LockedNow(), 0) << "log call " << n;
            if (!threw) {
                EXPECT_GT(n, 10) << "the operation should log more than this";
                return;
            }
        }
    }
};

TEST_F(ThrowingLog, VerificationLeavesNoSessionOpen) {
    ScriptedMediaBuffer recording(FloatRecording(Ramp(400)));
    ThrowAtEveryLogCall(recording, [&] {
        bool detected = false;
        Verify(&recording, 0, &detected);
    });
}

TEST_F(ThrowingLog, TrainingLeavesNoSessionOpen) {
    ScriptedMediaBuffer recording(FloatRecording(Ramp(400)));
    ThrowAtEveryLogCall(recording, [&] {
        WrapperPtr wrapper = MakeWrapper();
        IMFMediaBuffer* recordings[] = {&recording, &recording, &recording};
        const int32_t positions[] = {0, 0, 0};
        uint8_t* model = nullptr;
        uint32_t size = 0;
        try {
            wrapper->TrainModel(recordings, 3, positions, &model, &size);
        } catch (...) {
            delete[] model;
            throw;
        }
        delete[] model;
    });
}

}  // namespace
