/*
 * Feeds synthetic signals through the front end and the voice activity detector, then checks what
 * the detector reports for each frame. State 0 means speech and 1 means not speech, while the raw
 * flag is the decision that the hangover test measures from. Frame indices in the checks follow
 * from the signal lengths: at a hop of 160 samples, 8000 samples make 50 frames.
 */
#include <gtest/gtest.h>

#include "frontend/FrontEnd.h"
#include "TestModels.h"
#include "frontend/Vad.h"

namespace Kwov {
namespace {

// States and qualities of each frame of a signal.
struct VadRun {
    std::vector<int32_t> states, qualities;
    std::vector<bool> raw;
};

VadRun RunVad(const std::vector<int16_t>& samples, const VadConfig& vc = {}) {
    FrontEndConfig fc;
    FrontEnd fe(fc);
    Vad vad(vc);
    VadRun r;
    std::vector<float> features(fc.melBands);
    // Only whole hops are fed, so a remainder shorter than a hop is dropped and index t in the
    // results stands for the hop starting at t * hop.
    for (size_t at = 0; at + fc.hop <= samples.size(); at += fc.hop) {
        fe.Process(samples.data() + at, features.data());
        // The detector works on the front end's window, so this must follow the Process call for
        // the same hop; the features themselves are not used.
        vad.Process(fe.Window());
        r.states.push_back(vad.State());
        r.qualities.push_back(vad.Quality());
        r.raw.push_back(vad.RawSpeech());
    }
    return r;
}

TEST(Vad, BeforeAnyFrameIsNotSpeech) {
    Vad vad({});
    EXPECT_EQ(vad.State(), 1);
    EXPECT_EQ(vad.Quality(), 0);
}

TEST(Vad, DigitalSilenceIsNotSpeech) {
    const VadRun r = RunVad(Fixtures::Silence(16000));
    for (size_t t = 0; t < r.states.size(); ++t) {
        EXPECT_EQ(r.states[t], 1);
        EXPECT_EQ(r.qualities[t], 0);
    }
}

TEST(Vad, ToneAfterQuietNoiseIsSpeechWithHighQuality) {
    const VadRun r = RunVad(Fixtures::Concat({Fixtures::Noise(8000, 0.001, 1), Fixtures::Tone(8000, 500, 0.3)}));
    // The noise fills frames 0 to 49, so frame 40 lies in it and frame 75 well inside the tone.
    EXPECT_EQ(r.states[40], 1);
    EXPECT_EQ(r.states[75], 0);
    EXPECT_GT(r.qualities[75], 30);
}

TEST(Vad, StationaryNoiseSettlesToNotSpeech) {
    // Loud noise from the start: the floor starts at it, so frames are not speech.
    const VadRun r = RunVad(Fixtures::Noise(32000, 0.2, 2));
    int speech = 0;
    for (size_t t = 10; t < r.states.size(); ++t) speech += r.states[t] == 0;
    EXPECT_EQ(speech, 0);
    EXPECT_LT(r.qualities.back(), 5);
}

TEST(Vad, ToneBuriedInNoiseHasLowQuality) {
    const VadRun r = RunVad(Fixtures::Concat({Fixtures::Noise(8000, 0.2, 3), [] {
                                                  auto tone = Fixtures::Tone(8000, 500, 0.05);
                                                  auto noise = Fixtures::Noise(8000, 0.2, 4);
                                                  for (size_t i = 0; i < tone.size(); ++i)
                                                      tone[i] = int16_t(tone[i] + noise[i]);
                                                  return tone;
                                              }()}));
    for (size_t t = 50; t < r.qualities.size(); ++t) EXPECT_LT(r.qualities[t], 6) << t;
}

TEST(Vad, HangoverHoldsSpeechAfterTheLastSpeechFrame) {
    VadConfig vc;
    vc.hangoverFrames = 10;
    const VadRun r = RunVad(Fixtures::Concat({Fixtures::Noise(8000, 0.001, 5), Fixtures::Tone(4800, 500, 0.3),
                                              Fixtures::Noise(16000, 0.001, 6)}),
                            vc);
    size_t lastRaw = 0;
    for (size_t t = 0; t < r.raw.size(); ++t)
        if (r.raw[t]) lastRaw = t;
    // lastRaw stays 0 if no frame was raw speech, so this also proves that the tone was detected.
    ASSERT_GT(lastRaw, 50u);
    // With lastRaw at 79, frames 80 to 89 must still be speech and frame 90 the first that is not.
    for (size_t t = lastRaw + 1; t <= lastRaw + 10; ++t) EXPECT_EQ(r.states[t], 0) << t;
    EXPECT_EQ(r.states[lastRaw + 11], 1);
}

}  // namespace
}  // namespace Kwov
