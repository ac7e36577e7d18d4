// Model files too short to hold the engine's 16-byte header and not marked as its images (another
// engine's, or garbage): the adapter hands them over as opaque as ever, and the engine, which
// has no length beside the pointer, refuses them from zeros instead of reading past their end.

#include <ostream>

#include "reference_engine/ReferenceEngineFixture.h"

namespace {

struct ShortFile {
    const char* name;
    const char* element;
    std::vector<uint8_t> bytes;
    std::string engineLine;
};

void PrintTo(const ShortFile& file, std::ostream* out) { *out << file.name; }

constexpr int32_t invalidImage = 5;

class ShortModelFile : public ReferenceEngineTest, public ::testing::WithParamInterface<ShortFile> {
protected:
    void SetUp() override { pack.Write(GetParam().element, GetParam().bytes); }
};

TEST_P(ShortModelFile, IsRefusedByTheEngine) {
    EXPECT_EQ(Verify(Sample("verify.wav")), E_FAIL);
    ExpectLine(GetParam().engineLine, Form::SdkStatus, 1, 1, invalidImage);
}

const std::string keyphraseRefused = "[VerifyKeyword] Failed to set keyphrase model.";
const std::string acousticRefused = "[InitializeSession] Failed to set attribute - acoustic model.";
const std::string znormRefused = "[InitializeSession] Failed to set attribute - ZNorm population.";

INSTANTIATE_TEST_SUITE_P(
    ReferenceEngine, ShortModelFile,
    ::testing::Values(
        ShortFile{"KeyphraseModelOf3Bytes", "keyphraseModel", {'a', 'b', 'c'}, keyphraseRefused},
        ShortFile{"KeyphraseModelOf1Byte", "keyphraseModel", {0xFF}, keyphraseRefused},
        ShortFile{"AcousticModelOf11Bytes", "acousticModel", std::vector<uint8_t>(11, 0x7F), acousticRefused},
        ShortFile{"ZnormPopulationOf15Bytes", "znormPopulation", std::vector<uint8_t>(15, 1), znormRefused}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
