// Damaged pack files: the engine refuses them, and the adapter answers its failure results.

#include <ostream>

#include "reference_engine/ReferenceEngineFixture.h"

namespace {

struct Damage {
    const char* name;
    const char* element;     // the language entry's child naming the file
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

TEST_P(DamagedSessionFile, FailsEnrollmentAndLeavesTheStreamEmpty) {
    StreamHolder stream(NewHGlobalStream());

    EXPECT_EQ(Enroll(stream.get(), {Sample("enrol-1.wav"), Sample("enrol-2.wav"), Sample("enrol-3.wav")}), E_FAIL);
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
const Damage acousticModel{"AcousticModel", "acousticModel",
                           "[InitializeSession] Failed to set attribute - acoustic model.", notDetected};
const Damage znormPopulation{"ZnormPopulation", "znormPopulation",
                             "[InitializeSession] Failed to set attribute - ZNorm population.", notDetected};

INSTANTIATE_TEST_SUITE_P(ReferenceEngine, DamagedFile,
                         ::testing::Values(keyphraseModel, acousticModel, znormPopulation),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(ReferenceEngine, DamagedSessionFile, ::testing::Values(acousticModel, znormPopulation),
                         [](const auto& info) { return std::string(info.param.name); });

// A pack file cut short (an interrupted update, a partial copy, a damaged disk) is refused when
// the adapter loads it: the engine would have read it as far as its header declares.
struct Cut {
    const char* name;
    const char* element;
    size_t length;  // 0: four bytes short of the whole file
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class CutFile : public ReferenceEngineTest, public ::testing::WithParamInterface<Cut> {
protected:
    void SetUp() override {
        std::vector<uint8_t> bytes = pack.Read(GetParam().element);
        bytes.resize(GetParam().length == 0 ? bytes.size() - 4 : GetParam().length);
        pack.Write(GetParam().element, bytes);
    }

    void ExpectLoadFailureLine() const {
        ExpectLine("[LoadFile] Failed to load file: " + pack.FileOf(GetParam().element) + ".", Form::Formatted, 2, 1);
    }
};

class CutEngineFile : public CutFile {};

TEST_P(CutEngineFile, FailsVerificationAndEnrollmentWhenLoaded) {
    EXPECT_EQ(Verify(Sample("verify.wav")), E_FAIL);
    ExpectLoadFailureLine();
    ExpectLine("[VerifyUserKeyword] Failed to get enrollment parameters.", Form::Status, 1, 0, E_FAIL);

    StreamHolder stream(NewHGlobalStream());
    EXPECT_EQ(Enroll(stream.get(), {Sample("enrol-1.wav"), Sample("enrol-2.wav"), Sample("enrol-3.wav")}), E_FAIL);
    EXPECT_TRUE(ReadWholeStream(stream.get()).empty());
}

INSTANTIATE_TEST_SUITE_P(ReferenceEngine, CutEngineFile,
                         ::testing::Values(Cut{"AcousticModelTo1000", "acousticModel", 1000},
                                           Cut{"KeyphraseModelTo32", "keyphraseModel", 32},
                                           Cut{"KeyphraseModelTo8", "keyphraseModel", 8},
                                           Cut{"ZnormPopulationTo64", "znormPopulation", 64},
                                           Cut{"ZnormPopulationFourShort", "znormPopulation", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

class CutFwBlob : public CutFile {};

TEST_P(CutFwBlob, IsNotArmed) {
    StreamHolder stream(NewHGlobalStream());
    const KeywordDetectorAdapterImplementation::KeywordSelector selector{1, langId};
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    EXPECT_EQ(Adapter().BuildArmingPatternData(stream.get(), &selector, 1, &pattern), E_FAIL);
    EXPECT_EQ(pattern, nullptr);
    ExpectLoadFailureLine();
    ExpectLine("[BuildArmingPatternData] Failed to get predefined model.", Form::Plain, 1, 0);
}

INSTANTIATE_TEST_SUITE_P(ReferenceEngine, CutFwBlob,
                         ::testing::Values(Cut{"To32", "fwBlob", 32}, Cut{"To1000", "fwBlob", 1000},
                                           Cut{"FourShort", "fwBlob", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
