// Damaged pack files: the engine refuses them, and the adapter answers its failure results.

#include <ostream>

#include "reference_engine/ReferenceEngineFixture.h"

namespace {

struct Damage {
    const char* name;
    const char* element;  // the language entry's child naming the file
    std::string engineLine;  // the wrapper's line for the engine's refusal
    std::string verifyLine;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

constexpr int32_t invalidImage = 5;

// One byte in the middle of the image flipped: its checksum no longer matches.
std::vector<uint8_t> Flipped(std::vector<uint8_t> bytes) {
    bytes[bytes.size() / 2] ^= 0x5A;
    return bytes;
}

class DamagedFile : public ReferenceEngineTest, public ::testing::WithParamInterface<Damage> {
protected:
    void SetUp() override { pack.Write(GetParam().element, Flipped(pack.Read(GetParam().element))); }
};

TEST_P(DamagedFile, FailsVerification) {
    const Damage& damage = GetParam();

    EXPECT_EQ(Verify(Sample("verify.wav")), E_FAIL);
    ExpectLine(damage.engineLine, Form::SdkStatus, 1, 1, invalidImage);
    EXPECT_TRUE(logger.Contains(damage.verifyLine)) << damage.verifyLine;
}

// Enrolment uses only the images that every session is given.
class DamagedSessionFile : public DamagedFile {};

TEST_P(DamagedSessionFile, FailsEnrolmentAndLeavesTheStreamEmpty) {
    StreamHolder stream(NewHGlobalStream());

    EXPECT_EQ(Enrol(stream.get(), {Sample("enrol-1.wav"), Sample("enrol-2.wav"), Sample("enrol-3.wav")}), E_FAIL);
    ExpectLine(GetParam().engineLine, Form::SdkStatus, 1, 1, invalidImage);
    ExpectLine("[TrainModel] Failed to initialize session.", Form::SdkStatus, 1, 1, invalidImage);
    ExpectLine("[ComputeAndAddUserModelData] Failed to train model.", Form::Status, 1, 0, E_FAIL);
    EXPECT_TRUE(ReadWholeStream(stream.get()).empty());
}

const std::string verifyFailed = "[VerifyUserKeyword] Failed to verify keyword.";
// A session that cannot be set up counts as "not detected", not as a failure.
const std::string notDetected = "[VerifyUserKeyword] Exit. Key-phrase detected: FALSE.";

const Damage keyphraseModel{"KeyphraseModel", "keyphraseModel", "[VerifyKeyword] Failed to set keyphrase model.",
                            verifyFailed};
const Damage acousticModel{"AcousticModel", "acousticModel", "[InitializeSession] Failed to set attribute - acoustic model.",
                           notDetected};
const Damage znormPopulation{"ZnormPopulation", "znormPopulation",
                             "[InitializeSession] Failed to set attribute - ZNorm population.", notDetected};

INSTANTIATE_TEST_SUITE_P(ReferenceEngine, DamagedFile, ::testing::Values(keyphraseModel, acousticModel, znormPopulation),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ReferenceEngine, DamagedSessionFile, ::testing::Values(acousticModel, znormPopulation),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
