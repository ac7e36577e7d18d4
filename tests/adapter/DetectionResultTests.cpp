/*
 * Checks how ParseDetectionResultData turns a detection block into keyword, language, user match
 * and keyword times. ResultBlock builds a block with known fields, Parse runs it through the
 * adapter, and Outputs shows what was written. Language and user match are not in the block: they
 * come from the last arming, so tests that need them call Arm first on the same adapter. The
 * parameterised suites cover refused blocks and null pointers, where no output may change.
 */
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "KeywordDetectorAdapter.h"
#include "support/CapturingLogger.h"
#include "support/ConfigurationFolder.h"
#include "support/FaultyStream.h"
#include "support/RegistrySettings.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

constexpr GUID patternType = {0x1c2b3a49, 0x5e6f, 0x4a8b, {0x9c, 0xad, 0xbe, 0xcf, 0xd0, 0xe1, 0xf2, 0x03}};
// Differs from patternType only in its last byte, so a comparison that stops short of all 16 bytes
// would accept it.
constexpr GUID otherPatternType = {0x1c2b3a49, 0x5e6f, 0x4a8b, {0x9c, 0xad, 0xbe, 0xcf, 0xd0, 0xe1, 0xf2, 0x04}};

// Distinct bytes in every position, so a field read from the wrong offset or byte order shows.
constexpr uint64_t keywordStart = 0x0102030405060708ull;
// The top bit is set, so handling the value as signed would show as a negative number in the log.
constexpr uint64_t keywordEnd = 0xF1E2D3C4B5A69788ull;

// A detection block as the hardware writes it; `size` is both the buffer's length and its Size field.
std::vector<uint8_t> ResultBlock(uint32_t size, const GUID& type = patternType, uint16_t keywordIdFw = 1,
                                 uint8_t scoreHigh = 0, uint8_t scoreLow = 0) {
    // Bytes that are not set below stay 0xEE, so a field read from a wrong offset does not pass as
    // zero. The size must be at least 20, because Size and type are written in any case.
    std::vector<uint8_t> block(size, 0xEE);
    std::memcpy(block.data(), &size, 4);
    std::memcpy(block.data() + 4, &type, 16);
    // A shorter block gets no fields: at size 20 the offsets from 28 on would lie outside the
    // buffer.
    if (size >= 60) {
        std::memcpy(block.data() + 28, &keywordStart, 8);
        std::memcpy(block.data() + 36, &keywordEnd, 8);
        std::memcpy(block.data() + 48, &keywordIdFw, 2);
        // The score is stored high byte first, unlike the fields copied above.
        block[52] = scoreHigh;
        block[53] = scoreLow;
    }
    return block;
}

// Only a view of the vector's memory, valid as long as the vector lives. A temporary block passed
// to Parse lasts until that statement ends.
const SOUNDDETECTOR_PATTERNHEADER* AsHeader(const std::vector<uint8_t>& block) {
    return reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(block.data());
}

// The five outputs, preset to values the operation never writes.
struct Outputs {
    // Not 0, because 0 is a real answer here: an unknown keyword is reported as 0, and so is the
    // language before any arming.
    int32_t keywordId = -5;
    uint16_t langId = 0xBEEF;
    BOOL userMatched = 7;
    uint64_t keywordStart = 99;
    uint64_t keywordEnd = 99;

    // Inside this struct keywordStart and keywordEnd are the members, not the constants of the
    // same names above.
    bool Untouched() const {
        return keywordId == -5 && langId == 0xBEEF && userMatched == 7 && keywordStart == 99 && keywordEnd == 99;
    }
};

// Each test starts with a new adapter on which nothing has been armed. The log is cleared after
// creation and again after Arm, so it holds only the lines of the parse.
class DetectionResult : public ::testing::Test {
protected:
    RegistrySettings registry;
    CapturingLogger logger;
    ConfigurationFolder folder;
    std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> adapter;
    // An empty stream for the parameter that must not be null. Since it holds no user model, a
    // reported user match can only stem from the earlier arming.
    StreamHolder stream{CreateMemoryStream()};

    void SetUp() override {
        ConfigurationFolder::Language language;
        language.id = 1033;
        folder.AddLanguage(language);
        language.id = 1031;
        folder.AddLanguage(language);
        folder.WriteConfiguration();
        adapter = CreateKeywordDetectorAdapterImpl(&logger, folder.ConfigurationPath(), "test", patternType);
        logger.Clear();
    }

    HRESULT Parse(const std::vector<uint8_t>& block, Outputs& out) {
        return adapter->ParseDetectionResultData(stream.get(), AsHeader(block), &out.keywordId, &out.langId,
                                                 &out.userMatched, &out.keywordStart, &out.keywordEnd);
    }

    // Arms keyword 1 with the given model and language to set what the adapter remembers. The
    // block itself is not needed and is freed at once.
    void Arm(IStream* modelData, uint16_t langId) {
        const KeywordSelector selector{1, langId};
        SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
        // Leaves only this helper when it fails; the test goes on but is already marked as failed.
        ASSERT_EQ(adapter->BuildArmingPatternData(modelData, &selector, 1, &pattern), S_OK);
        CoTaskMemFree(pattern);
        logger.Clear();
    }

    // Looks up one line by its full text and checks its level and that its flag is 0. The null
    // check is fatal, as the entry is dereferenced next.
    void ExpectLine(const std::string& text, int level) const {
        const auto* entry = logger.Find(text);
        ASSERT_NE(entry, nullptr) << "missing line: " << text;
        EXPECT_EQ(entry->level, level) << text;
        EXPECT_EQ(entry->flag, 0) << text;
    }
};

// With nothing armed the language is 0 and the match FALSE, yet the block is parsed in full and
// the call succeeds.
TEST_F(DetectionResult, BeforeAnyArmingReportsLanguageZeroWithoutUserMatch) {
    Outputs out;
    ASSERT_EQ(Parse(ResultBlock(60), out), S_OK);

    EXPECT_EQ(out.keywordId, 1);
    EXPECT_EQ(out.langId, 0);
    EXPECT_EQ(out.userMatched, FALSE);
    EXPECT_EQ(out.keywordStart, keywordStart);
    EXPECT_EQ(out.keywordEnd, keywordEnd);
    EXPECT_EQ(logger.Texts(),
              (std::vector<std::string>{
                  "[ParseDetectionResultData] Entry.", "[ParseDetectionResultData] Language Id: 0.",
                  "[ParseDetectionResultData] KeywordIdFw (1), KPD score (0).",
                  "[ParseDetectionResultData] User matched for the user independent model.",
                  "[ParseDetectionResultData] Keyword start (72623859790382856), keyword end (17429726349691885448).",
                  "[ParseDetectionResultData] Exit, success."}));
    // The score is logged at level 5, while the line about the user match uses level 4.
    ExpectLine("[ParseDetectionResultData] KeywordIdFw (1), KPD score (0).", 5);
    ExpectLine("[ParseDetectionResultData] User matched for the user independent model.", 4);
}

TEST_F(DetectionResult, AfterArmingAUserModelReportsItsLanguageAndUserMatch) {
    // Starts with KWOV, which makes it a user model; the three bytes behind it are arbitrary
    // content.
    StreamHolder model(CreateMemoryStream({'K', 'W', 'O', 'V', 1, 2, 3}));
    Arm(model.get(), 1031);
    Outputs out;

    ASSERT_EQ(Parse(ResultBlock(60), out), S_OK);

    EXPECT_EQ(out.langId, 1031);
    EXPECT_EQ(out.userMatched, TRUE);
    ExpectLine("[ParseDetectionResultData] Language Id: 1031.", 4);
    ExpectLine("[ParseDetectionResultData] User matched for the user model.", 4);
}

// Arms a user model first, so the second arming has to replace both remembered values. Had it
// updated only the language, the user match would still be TRUE.
TEST_F(DetectionResult, AfterArmingThePredefinedModelReportsNoUserMatch) {
    StreamHolder model(CreateMemoryStream({'K', 'W', 'O', 'V', 1, 2, 3}));
    Arm(model.get(), 1031);
    StreamHolder empty(CreateMemoryStream());
    Arm(empty.get(), 1033);
    Outputs out;

    ASSERT_EQ(Parse(ResultBlock(60), out), S_OK);

    EXPECT_EQ(out.langId, 1033);
    EXPECT_EQ(out.userMatched, FALSE);
}

// 60 bytes is a minimum, not the exact size. The fields stay at the same offsets and the extra
// bytes are ignored.
TEST_F(DetectionResult, LargerBlockIsAccepted) {
    Outputs out;
    EXPECT_EQ(Parse(ResultBlock(200), out), S_OK);
    EXPECT_EQ(out.keywordEnd, keywordEnd);
}

// An id other than 1 is no error: the keyword becomes 0 with a line at level 3, and the remaining
// outputs are still filled.
TEST_F(DetectionResult, OtherKeywordFromTheHardwareIsReportedAsZeroAndParsingGoesOn) {
    Outputs out;
    ASSERT_EQ(Parse(ResultBlock(60, patternType, 2), out), S_OK);

    EXPECT_EQ(out.keywordId, 0);
    EXPECT_EQ(out.langId, 0);
    EXPECT_EQ(out.userMatched, FALSE);
    EXPECT_EQ(out.keywordStart, keywordStart);
    EXPECT_EQ(out.keywordEnd, keywordEnd);
    ExpectLine("[ParseDetectionResultData] Invalid KeywordId: 2.", 3);
    EXPECT_TRUE(logger.Contains("[ParseDetectionResultData] Exit, success."));
}

// 0x01 followed by 0x02 is 1 * 256 + 2 = 258. Read in the other byte order it would be 513.
TEST_F(DetectionResult, KpdScoreIsReadBigEndian) {
    Outputs out;
    ASSERT_EQ(Parse(ResultBlock(60, patternType, 1, 0x01, 0x02), out), S_OK);
    ExpectLine("[ParseDetectionResultData] KeywordIdFw (1), KPD score (258).", 5);
}

// Parsing needs only the block and the remembered arming, so it works where GetCapabilities would
// answer E_FAIL.
TEST_F(DetectionResult, InvalidConfigurationDoesNotStopParsing) {
    // The new adapter is built before the assignment destroys the old one, and both were given the
    // same logger. Clearing afterwards removes the lines of either.
    adapter = CreateKeywordDetectorAdapterImpl(&logger, folder.PathOf("missing.xml"), "test", patternType);
    logger.Clear();
    Outputs out;
    EXPECT_EQ(Parse(ResultBlock(60), out), S_OK);
    EXPECT_EQ(out.keywordId, 1);
}

// A block that must be refused. The size serves as both buffer length and Size field, so the two
// always agree.
struct RefusedBlockCase {
    const char* name;
    uint32_t size;
    GUID type;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const RefusedBlockCase& row, std::ostream* out) { *out << row.name; }

class RefusedBlock : public DetectionResult, public ::testing::WithParamInterface<RefusedBlockCase> {};

// Size and type are checked together and share one line, so a wrong type is also reported as a
// size error, with the block's real size in it.
TEST_P(RefusedBlock, GivesTheSizeLineAndWritesNothing) {
    Outputs out;
    EXPECT_EQ(Parse(ResultBlock(GetParam().size, GetParam().type), out), E_INVALIDARG);

    EXPECT_TRUE(out.Untouched());
    const std::string line =
        "[ParseDetectionResultData] Validation error, expected result data size: 60, actual size : " +
        std::to_string(GetParam().size) + ".";
    ExpectLine(line, 1);
    // The error has to be the last line, so no field is logged from a refused block.
    EXPECT_EQ(logger.entries.back().text, line);
}

// 59 is one below the limit, and 20 holds just Size and type. The third block is large enough at
// 100 bytes, so only its type can cause the refusal.
INSTANTIATE_TEST_SUITE_P(Blocks, RefusedBlock,
                         ::testing::Values(RefusedBlockCase{"OneByteShort", 59, patternType},
                                           RefusedBlockCase{"HeaderOnly", 20, patternType},
                                           RefusedBlockCase{"OtherPatternType", 100, otherPatternType}),
                         [](const ::testing::TestParamInfo<RefusedBlockCase>& info) {
                             return std::string(info.param.name);
                         });

// One call with a null argument. The output flag selects which of the two error lines is expected.
struct NullCase {
    const char* name;
    std::function<HRESULT(IKovraKeywordDetectorAdapterImpl&, IStream*, const SOUNDDETECTOR_PATTERNHEADER*, Outputs&)>
        call;
    bool output;  // an output pointer is null (else an input)
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const NullCase& row, std::ostream* out) { *out << row.name; }

class NullParameter : public DetectionResult, public ::testing::WithParamInterface<NullCase> {};

// Fixes the order of the checks: output pointers first, then the language line, then the input
// pointers. The block and stream are valid, so only the null can be the cause.
TEST_P(NullParameter, IsReportedBeforeAnyInputIsExamined) {
    Outputs out;
    const std::vector<uint8_t> block = ResultBlock(60);

    EXPECT_EQ(GetParam().call(*adapter, stream.get(), AsHeader(block), out), E_POINTER);

    EXPECT_TRUE(out.Untouched());
    const std::string outputLine =
        "[ParseDetectionResultData] Validation error, one or more of the output parameters is null.";
    const std::string inputLine =
        "[ParseDetectionResultData] Validation error, one or more of the input parameters is null.";
    // The language line tells the two stages apart: it is missing when an output is null and
    // present when only an input is.
    const std::vector<std::string> expected =
        GetParam().output ? std::vector<std::string>{"[ParseDetectionResultData] Entry.", outputLine}
                          : std::vector<std::string>{"[ParseDetectionResultData] Entry.",
                                                     "[ParseDetectionResultData] Language Id: 0.", inputLine};
    EXPECT_EQ(logger.Texts(), expected);
    ExpectLine(GetParam().output ? outputLine : inputLine, 1);
}

using Adapter = IKovraKeywordDetectorAdapterImpl;
using Header = SOUNDDETECTOR_PATTERNHEADER;

// Five rows leave out one output each, two leave out one input each, and one leaves out both
// kinds.
INSTANTIATE_TEST_SUITE_P(
    Parameters, NullParameter,
    ::testing::Values(NullCase{"KeywordId",
                               [](Adapter& a, IStream* s, const Header* r, Outputs& o) {
                                   return a.ParseDetectionResultData(s, r, nullptr, &o.langId, &o.userMatched,
                                                                     &o.keywordStart, &o.keywordEnd);
                               },
                               true},
                      NullCase{"LangId",
                               [](Adapter& a, IStream* s, const Header* r, Outputs& o) {
                                   return a.ParseDetectionResultData(s, r, &o.keywordId, nullptr, &o.userMatched,
                                                                     &o.keywordStart, &o.keywordEnd);
                               },
                               true},
                      NullCase{"UserMatched",
                               [](Adapter& a, IStream* s, const Header* r, Outputs& o) {
                                   return a.ParseDetectionResultData(s, r, &o.keywordId, &o.langId, nullptr,
                                                                     &o.keywordStart, &o.keywordEnd);
                               },
                               true},
                      NullCase{"KeywordStart",
                               [](Adapter& a, IStream* s, const Header* r, Outputs& o) {
                                   return a.ParseDetectionResultData(s, r, &o.keywordId, &o.langId, &o.userMatched,
                                                                     nullptr, &o.keywordEnd);
                               },
                               true},
                      NullCase{"KeywordEnd",
                               [](Adapter& a, IStream* s, const Header* r, Outputs& o) {
                                   return a.ParseDetectionResultData(s, r, &o.keywordId, &o.langId, &o.userMatched,
                                                                     &o.keywordStart, nullptr);
                               },
                               true},
                      // With an output missing too, the output line comes first: no input is looked at.
                      NullCase{"OutputAndInput",
                               [](Adapter& a, IStream*, const Header*, Outputs& o) {
                                   // Both inputs and the first output are null. Expecting the
                                   // output line proves that the outputs are checked first.
                                   return a.ParseDetectionResultData(nullptr, nullptr, nullptr, &o.langId,
                                                                     &o.userMatched, &o.keywordStart, &o.keywordEnd);
                               },
                               true},
                      NullCase{"ModelData",
                               [](Adapter& a, IStream*, const Header* r, Outputs& o) {
                                   // The model stream is required although its content does not
                                   // affect the result in these tests.
                                   return a.ParseDetectionResultData(nullptr, r, &o.keywordId, &o.langId,
                                                                     &o.userMatched, &o.keywordStart, &o.keywordEnd);
                               },
                               false},
                      NullCase{"ResultData",
                               [](Adapter& a, IStream* s, const Header*, Outputs& o) {
                                   // The block pointer has to be checked before its Size is read;
                                   // a null here is reported, not dereferenced.
                                   return a.ParseDetectionResultData(s, nullptr, &o.keywordId, &o.langId,
                                                                     &o.userMatched, &o.keywordStart, &o.keywordEnd);
                               },
                               false}),
    [](const ::testing::TestParamInfo<NullCase>& info) { return std::string(info.param.name); });

}  // namespace
