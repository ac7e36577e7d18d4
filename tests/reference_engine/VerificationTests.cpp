// Verification of recordings by the demo voice against the pack's detector.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "reference_engine/ReferenceEngineFixture.h"

namespace {

const std::string detected = "[VerifyUserKeyword] Exit. Key-phrase detected: TRUE.";
const std::string notDetected = "[VerifyUserKeyword] Exit. Key-phrase detected: FALSE.";
const std::string qualityTooLow =
    "[FeedRecording] Recording quality is too low. Returning false as a detection result.";

struct Take {
    const char* name;
    bool sample;  // from tools/samples/en-US, else from this folder's recordings
    const char* file;
    HRESULT result;
};

void PrintTo(const Take& take, std::ostream* out) { *out << take.name; }

class Verification : public ReferenceEngineTest, public ::testing::WithParamInterface<Take> {};

// The verdict is the detector's own: none of these is turned down by the quality test.
TEST_P(Verification, AnswersTheDetectorsVerdict) {
    const Take& take = GetParam();
    const Samples samples = take.sample ? Sample(take.file) : Recording(take.file);

    EXPECT_EQ(Verify(samples), take.result);
    EXPECT_TRUE(logger.Contains(take.result == S_OK ? detected : notDetected));
    EXPECT_FALSE(logger.Contains(qualityTooLow));
}

INSTANTIATE_TEST_SUITE_P(ReferenceEngine, Verification,
                         ::testing::Values(Take{"FourthTakeOfThePhrase", true, "verify.wav", S_OK},
                                           Take{"UnrelatedSentence", false, "unrelated.wav", E_FAIL},
                                           Take{"NearMissHeyCommuter", false, "hey-commuter.wav", E_FAIL},
                                           Take{"NearMissOkayComputer", false, "okay-computer.wav", E_FAIL}),
                         [](const auto& info) { return std::string(info.param.name); });

// The adapter's verdict follows the engine's scores to the end of the drain after a
// detection, so a score that crossed the threshold must not fall back at once: every take the
// detector fires on, at any level and in noise, is verified.
TEST_F(ReferenceEngineTest, EveryTakeTheDetectorFiresOnIsVerified) {
    const std::string fired = "[GetScores] Key phrase detected, KPD score(";
    int firedCount = 0;
    for (const char* file : {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav", "verify.wav"}) {
        const Samples clean = Sample(file);
        std::vector<std::pair<std::string, Samples>> variants;
        for (double gain : {1.0, 0.1, 0.02}) {
            Samples scaled(clean);
            for (float& s : scaled) s = static_cast<float>(s * gain);
            variants.emplace_back("gain " + std::to_string(gain), scaled);
        }
        for (double snr : {20.0, 10.0, 5.0})
            variants.emplace_back("SNR " + std::to_string(snr), WithWhiteNoise(clean, snr, 3));
        for (const auto& [name, samples] : variants) {
            logger.Clear();
            const HRESULT result = Verify(samples);
            if (!logger.ContainsPrefix(fired) || logger.Contains(qualityTooLow)) continue;
            ++firedCount;
            EXPECT_EQ(result, S_OK) << file << ", " << name;
            EXPECT_TRUE(logger.Contains(detected)) << file << ", " << name;
        }
    }
    EXPECT_GT(firedCount, 0);
}

// Buried in white noise the phrase no longer stands out from it.
TEST_F(ReferenceEngineTest, APhraseBuriedInWhiteNoiseIsNotAccepted) {
    EXPECT_EQ(Verify(WithWhiteNoise(Sample("verify.wav"), -5.0, 7)), E_FAIL);
    EXPECT_TRUE(logger.Contains(notDetected));
}

// A loud 20 Hz hum lies below the detector's lowest band, so it still hears the phrase; the
// voice activity detector measures all the signal's energy and finds no speech above the
// floor, so the quality test turns the detection down.
TEST_F(ReferenceEngineTest, APhraseUnderALoudHumIsRejectedByTheQualityTest) {
    EXPECT_EQ(Verify(WithHum(Sample("verify.wav"), 20.0, -10.0)), E_FAIL);
    EXPECT_TRUE(logger.ContainsPrefix("[GetScores] Key phrase detected, KPD score("));
    ExpectLine("[FeedRecording] Recording quality: 0.", Form::Formatted, 5, 1);
    ExpectLine(qualityTooLow, Form::Plain, 4, 1);
    EXPECT_TRUE(logger.Contains(notDetected));
}

// Verification neither reads nor needs the stored model: a damaged one changes nothing.
TEST_F(ReferenceEngineTest, VerificationIgnoresADamagedStoredModel) {
    StreamHolder stream(CreateMemoryStream({'K', 'W', 'O', 'V', 0x01, 0x02, 0x03}));

    EXPECT_EQ(Verify(Sample("verify.wav"), stream.get()), S_OK);
}

}  // namespace
