/*
 * Checks BuildArmingPatternData from the host's side by comparing the returned block byte for byte
 * with one assembled in the tests. The fixture writes a configuration for languages 1033 and 1031,
 * builds the adapter on it and clears the logger, so assertions see only lines logged afterwards.
 * Arm makes the call, copies the block and frees it; Head and Tail split that copy at offset 44
 * into fixed part and model. Fault cases use a FaultyStream, which must be scripted before arming.
 * ArmedUserModel asks the same adapter, after Arm, which kind of model it remembers.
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

// Given to the adapter at creation and expected back at offsets 4 to 19 of the block.
// ArmedUserModel puts it into its detection block as well, because a block of another type is
// refused.
constexpr GUID patternType = {0x1c2b3a49, 0x5e6f, 0x4a8b, {0x9c, 0xad, 0xbe, 0xcf, 0xd0, 0xe1, 0xf2, 0x03}};
// The in-memory bytes of patternType: Data1, Data2, Data3 little-endian, then Data4.
const std::vector<uint8_t> patternTypeBytes = {0x49, 0x3a, 0x2b, 0x1c, 0x6f, 0x5e, 0x8b, 0x4a,
                                               0x9c, 0xad, 0xbe, 0xcf, 0xd0, 0xe1, 0xf2, 0x03};

// Thresholds 1.0 and 0.5 in units of 1/256, quality 30.
constexpr int32_t predefinedThreshold = 256;
// Must agree with the text "0.5" that CreateAdapter writes: 0.5 * 256 = 128. It differs from the
// predefined value, so the header alone shows which kind of model was armed.
constexpr int32_t userThreshold = 128;

// Copies by the string's length, so zero bytes inside a model file survive. A literal is cut at
// its first zero when it becomes a std::string, before it gets here.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Spells out the byte order instead of copying memory, so the expected header does not depend on
// the code under test. For example 304 = 0x130 gives 30 01 00 00.
std::vector<uint8_t> LittleEndian(uint32_t value) {
    // The casts keep the low 8 bits, so each shift only has to bring the wanted byte down.
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// The fixed part of an arming block, offsets 0 to 43, built byte by byte.
std::vector<uint8_t> ExpectedHeader(uint32_t modelSize, int32_t threshold) {
    // The leading size counts the whole block, itself included: a model of 304 bytes gives 44 +
    // 304 = 348.
    std::vector<uint8_t> header = LittleEndian(44 + modelSize);
    header.insert(header.end(), patternTypeBytes.begin(), patternTypeBytes.end());
    // Six words fill offsets 20 to 43, since 4 + 16 + 6 * 4 = 44. The threshold lands at offset 24
    // and the model size at 40, right before the model bytes.
    for (const uint32_t word : {0xAA550001u, static_cast<uint32_t>(threshold), 0x7FFFFFFFu, 0u, 0u, modelSize}) {
        const auto bytes = LittleEndian(word);
        header.insert(header.end(), bytes.begin(), bytes.end());
    }
    return header;
}

// A host's view of one armed block: copies it out and gives the block back.
struct Block {
    // A code that no test here expects, so a result that was never filled in cannot pass as a real
    // answer.
    HRESULT result = E_UNEXPECTED;
    // Kept apart from bytes, because an empty copy could not tell a missing block from one whose
    // Size is 0.
    bool handedOut = false;
    std::vector<uint8_t> bytes;
};

// GoogleTest builds a fresh fixture for each test, so no armed state or cached model carries over.
// Members are destroyed in reverse order: the adapter goes first, while the logger whose address
// it was given still exists. Keep adapter declared last.
class ArmingPattern : public ::testing::Test {
protected:
    RegistrySettings registry;
    CapturingLogger logger;
    ConfigurationFolder folder;
    std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> adapter;

    // 1033 is the default language of Arm; 1031 is there for tests that must tell two languages
    // apart or switch between them.
    void SetUp() override { CreateAdapter({1033, 1031}); }

    // Writes the configuration for the given language ids and builds the adapter from it. The
    // languages share the same two threshold texts, so a header differs between them only by the
    // model size.
    void CreateAdapter(const std::vector<uint32_t>& languages) {
        for (const uint32_t id : languages) {
            ConfigurationFolder::Language language;
            language.id = id;
            // These texts are the source of the constants above: "1.0" shows up in the block as
            // 256 and "0.5" as 128.
            language.predefinedThreshold = "1.0";
            language.userThreshold = "0.5";
            folder.AddLanguage(language);
        }
        // Has to run before the next line, because the adapter loads the configuration while it is
        // being constructed.
        folder.WriteConfiguration();
        adapter = CreateKeywordDetectorAdapterImpl(&logger, folder.ConfigurationPath(), "test", patternType);
        // Drops the lines logged during construction, so that later searches match only what
        // arming logs.
        logger.Clear();
    }

    // Arms with exactly one selector, by default keyword 1 in language 1033. The copy takes its
    // length from the block's own Size field, so bytes.size() in the tests is the size the header
    // claims.
    Block Arm(IStream* stream, KeywordSelector selector = {1, 1033}) {
        SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
        Block block;
        block.result = adapter->BuildArmingPatternData(stream, &selector, 1, &pattern);
        // Goes by the pointer and not by the result, so a block handed out together with a failure
        // code is noticed, and freed too.
        if (pattern != nullptr) {
            block.handedOut = true;
            const auto* bytes = reinterpret_cast<const uint8_t*>(pattern);
            block.bytes.assign(bytes, bytes + pattern->Size);
            // The host owns the block and gives it back to the COM task allocator. This must
            // follow the copy above, which reads from it.
            CoTaskMemFree(pattern);
        }
        return block;
    }

    // Whether the last arming recorded a user model, as detection parsing reports it.
    bool ArmedUserModel() {
        // The smallest accepted detection block: 60 bytes with Size at offset 0 and the type at 4.
        // The rest stays zero, including the keyword id, as only the model kind is of interest.
        std::vector<uint8_t> result(60, 0);
        const uint32_t size = 60;
        std::memcpy(result.data(), &size, 4);
        std::memcpy(result.data() + 4, &patternType, 16);
        // The parser refuses a null stream, but an empty one will do: the answer comes from what
        // the adapter remembers of the last arming, not from this stream.
        StreamHolder stream(CreateMemoryStream());
        int32_t keyword = 0;
        uint16_t language = 0;
        BOOL matched = FALSE;
        uint64_t start = 0, end = 0;
        // An EXPECT and not an ASSERT, because fatal assertions can only be used in functions that
        // return void.
        EXPECT_EQ(adapter->ParseDetectionResultData(stream.get(),
                                                    reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(result.data()),
                                                    &keyword, &language, &matched, &start, &end),
                  S_OK);
        return matched == TRUE;
    }

    // Cuts at the shorter of 44 and the real size, so a short or empty block fails the comparison
    // instead of reading past the end.
    static std::vector<uint8_t> Head(const Block& block) {
        return {block.bytes.begin(), block.bytes.begin() + std::min<size_t>(44, block.bytes.size())};
    }
    static std::vector<uint8_t> Tail(const Block& block) {
        // Moving an iterator 44 places into a shorter vector would be undefined, so such a block
        // counts as having no model.
        return block.bytes.size() < 44 ? std::vector<uint8_t>{}
                                       : std::vector<uint8_t>{block.bytes.begin() + 44, block.bytes.end()};
    }

    // Reads the file anew at every call. A test that overwrites the file must take its copy of the
    // old content first.
    std::vector<uint8_t> PredefinedModel(uint32_t id) const {
        return Bytes(folder.ReadFile(ConfigurationFolder::FwBlobFile(id)));
    }
};

// Covers the main path: a stream starting with KWOV is taken as the user model, copied whole
// behind the header and armed with the user threshold.
TEST_F(ArmingPattern, UserModelWrittenIntoAHostStreamIsArmedByteForByte) {
    // Every byte value, so a copy that stops at a zero or mangles high bytes shows.
    std::vector<uint8_t> model = Bytes("KWOV");
    // The cast wraps after 255, so the loop adds 0 to 255 and then 0 to 43. With the four letters
    // in front the model has 304 bytes, the number in the log lines below.
    for (int i = 0; i < 300; ++i) {
        model.push_back(static_cast<uint8_t>(i));
    }
    StreamHolder stream(CreateMemoryStream(model));

    const Block block = Arm(stream.get());

    ASSERT_EQ(block.result, S_OK);
    // A fatal check, so a wrong size ends the test before the header and model comparisons add
    // noise.
    ASSERT_EQ(block.bytes.size(), 44 + model.size());
    EXPECT_EQ(Head(block), ExpectedHeader(static_cast<uint32_t>(model.size()), userThreshold));
    EXPECT_EQ(Tail(block), model);
    EXPECT_TRUE(ArmedUserModel());
    EXPECT_TRUE(logger.InOrder(
        {"[BuildArmingPatternData] Entry.", "[BuildArmingPatternData] Building package for language: 1033.",
         "[BuildArmingPatternData] Using user model.", "[BuildArmingPatternData] Dynamic model data size: 304.",
         "[BuildArmingPatternData] Detection parameters: Quality threshold(30), KPD(128), model_size(304).",
         "[BuildArmingPatternData] Exit, success."}));
}

// Asks for 1031, not the default, so arming the wrong language's file would show in the model
// bytes.
TEST_F(ArmingPattern, PredefinedModelOfTheLanguageIsArmedByteForByte) {
    StreamHolder stream(CreateMemoryStream());

    const Block block = Arm(stream.get(), {1, 1031});

    ASSERT_EQ(block.result, S_OK);
    const std::vector<uint8_t> model = PredefinedModel(1031);
    EXPECT_EQ(Head(block), ExpectedHeader(static_cast<uint32_t>(model.size()), predefinedThreshold));
    EXPECT_EQ(Tail(block), model);
    EXPECT_FALSE(ArmedUserModel());
    EXPECT_TRUE(logger.InOrder({"[BuildArmingPatternData] Building package for language: 1031.",
                                "[BuildArmingPatternData] Using predefined model.",
                                "[BuildArmingPatternData] Exit, success."}));
    EXPECT_FALSE(logger.Contains("[BuildArmingPatternData] Using user model."));
}

// The stream must begin with exactly KWOV to count as a user model. The rows are an empty stream,
// one that ends after three bytes, one with a wrong first letter and one in lower case. None of
// them is an error: arming succeeds with the predefined model.
TEST_F(ArmingPattern, StreamWithoutUserModelFallsBackToThePredefinedModel) {
    for (const char* content : {"", "KWO", "XWOV model", "kwov model"}) {
        // Adds the content to failure messages, since the rows share the same assertions.
        SCOPED_TRACE(std::string("stream: ") + content);
        StreamHolder stream(CreateMemoryStream(Bytes(content)));
        const Block block = Arm(stream.get());
        ASSERT_EQ(block.result, S_OK);
        EXPECT_EQ(Head(block),
                  ExpectedHeader(static_cast<uint32_t>(PredefinedModel(1033).size()), predefinedThreshold));
        EXPECT_EQ(Tail(block), PredefinedModel(1033));
        EXPECT_FALSE(ArmedUserModel());
    }
}

// A read error during the check for a user model is not passed on to the host; it only means that
// no user model was found. Once the check has passed, errors do reach the host, as
// ArmingUserModelFailure shows.
TEST_F(ArmingPattern, FailingStreamCheckFallsBackToThePredefinedModel) {
    // The content does start with KWOV, so only the scripted read error can cause the fallback.
    // The raw pointer stays at hand for scripting while the holder wraps the same object.
    FaultyStream* stream = FaultyStream::Create(Bytes("KWOV model"));
    StreamHolder holder(stream);
    stream->Fail(FaultyStream::Call::Read, STG_E_ACCESSDENIED);

    const Block block = Arm(stream);

    ASSERT_EQ(block.result, S_OK);
    EXPECT_EQ(Tail(block), PredefinedModel(1033));
    EXPECT_TRUE(logger.InOrder({"[CheckIStreamForUserModel] Failed to read from IStream.",
                                "[BuildArmingPatternData] Using predefined model."}));
}

TEST_F(ArmingPattern, PredefinedModelIsReadOnceForRepeatedArmingOfOneLanguage) {
    StreamHolder stream(CreateMemoryStream());
    // Taken before the file is overwritten below, because the helper reads from disk.
    const std::vector<uint8_t> original = PredefinedModel(1033);
    ASSERT_EQ(Arm(stream.get()).result, S_OK);

    // The cache answers the second arming: a changed file is not seen.
    folder.WriteFile(ConfigurationFolder::FwBlobFile(1033), "a changed predefined model");
    const Block second = Arm(stream.get());
    ASSERT_EQ(second.result, S_OK);
    EXPECT_EQ(Tail(second), original);

    // Arming another language drops the cache, so the next arming of 1033 reads the file again.
    ASSERT_EQ(Arm(stream.get(), {1, 1031}).result, S_OK);
    const Block third = Arm(stream.get());
    ASSERT_EQ(third.result, S_OK);
    EXPECT_EQ(Tail(third), Bytes("a changed predefined model"));
}

// An empty model file counts as a failed load. Its E_FAIL becomes the result of the arming, and no
// block is handed out.
TEST_F(ArmingPattern, UnreadablePredefinedModelIsReportedWithTheLoadResult) {
    folder.WriteFile(ConfigurationFolder::FwBlobFile(1033), "");
    StreamHolder stream(CreateMemoryStream());

    const Block block = Arm(stream.get());

    EXPECT_EQ(block.result, E_FAIL);
    EXPECT_FALSE(block.handedOut);
    const auto* line = logger.Find("[BuildArmingPatternData] Failed to get predefined model.");
    // Fatal, because the next line dereferences the pointer, which is null when no such line was
    // logged.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->level, 1);
    EXPECT_FALSE(logger.Contains("[BuildArmingPatternData] Exit, success."));
}

// One way for the stream to fail after it was recognised as a user model: the script prepares the
// stream, and expected is what arming must return.
struct UserModelFailureCase {
    // Also becomes part of the test's name, so it has to be unique within the suite and made of
    // letters and digits.
    const char* name;
    std::function<void(FaultyStream&)> script;
    HRESULT expected;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const UserModelFailureCase& row, std::ostream* out) { *out << row.name; }

class ArmingUserModelFailure : public ArmingPattern, public ::testing::WithParamInterface<UserModelFailureCase> {};

// After the user model was chosen there is no way back to the predefined one: a failure must reach
// the host as a failure code without a block.
TEST_P(ArmingUserModelFailure, HandsOutNoBlock) {
    FaultyStream* stream = FaultyStream::Create(Bytes("KWOV model"));
    StreamHolder holder(stream);
    // Must run before Arm, since the scripted faults apply to the calls that arming makes.
    GetParam().script(*stream);

    const Block block = Arm(stream);

    EXPECT_EQ(block.result, GetParam().expected);
    EXPECT_FALSE(block.handedOut);
    EXPECT_TRUE(logger.InOrder(
        {"[BuildArmingPatternData] Using user model.", "[BuildArmingPatternData] Failed to get user model."}));
    EXPECT_FALSE(logger.Contains("[BuildArmingPatternData] Exit, success."));
}

// The check uses up the first seek and the first read, so faults aimed at loading name the second
// call. The end position 0x100000000 + 10 becomes 10 when cut to 32 bits, exactly the length of
// "KWOV model"; without a check on the full 64 bits that row would pass as a good model.
INSTANTIATE_TEST_SUITE_P(
    Faults, ArmingUserModelFailure,
    ::testing::Values(
        // The check seeks once, the read then seeks to the end: that second seek fails.
        UserModelFailureCase{"SeekToEndFails",
                             [](FaultyStream& s) { s.Fail(FaultyStream::Call::Seek, STG_E_INVALIDFUNCTION, 2); },
                             STG_E_INVALIDFUNCTION},
        UserModelFailureCase{"ModelReadFails",
                             [](FaultyStream& s) { s.Fail(FaultyStream::Call::Read, STG_E_ACCESSDENIED, 2); },
                             STG_E_ACCESSDENIED},
        UserModelFailureCase{"StreamOfFourGiB", [](FaultyStream& s) { s.ReportEndPosition(0x100000000ull + 10); },
                             E_FAIL},
        // A read that answers S_FALSE is no success for arming: the host must not see a success code
        // without a block.
        UserModelFailureCase{"ModelReadAnswersSFalse",
                             [](FaultyStream& s) { s.Answer(FaultyStream::Call::Read, S_FALSE); }, E_FAIL}),
    [](const ::testing::TestParamInfo<UserModelFailureCase>& info) { return std::string(info.param.name); });

// Uses the smallest model size that overflows: 4294967252 + 44 = 4294967296, which is 0 in 32
// bits. One byte less would still fit.
TEST_F(ArmingPattern, ModelTooLargeForTheBlockSizeIsRefused) {
    // 44 + M does not fit in 32 bits. The stream claims that size and a read of all of it.
    constexpr uint32_t hugeSize = 0xFFFFFFFFu - 43u;
    FaultyStream* stream = FaultyStream::Create(Bytes("KWOV model"));
    StreamHolder holder(stream);
    stream->ReportEndPosition(hugeSize);
    stream->Report(FaultyStream::Call::Read, hugeSize);

    const Block block = Arm(stream);

    EXPECT_EQ(block.result, E_OUTOFMEMORY);
    EXPECT_FALSE(block.handedOut);
    const auto* line =
        logger.Find("[BuildArmingPatternData] Model data size 4294967252 is too large for pattern data.");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->level, 1);
    EXPECT_EQ(line->flag, 0);
    EXPECT_FALSE(logger.Contains("[BuildArmingPatternData] Exit, success."));
    // The model was obtained before the block failed, so the armed kind already changed.
    EXPECT_TRUE(ArmedUserModel());
}

// One refused call: call makes it with one bad argument, expected is the result, and line is the
// full text that must be logged last.
struct ValidationCase {
    const char* name;
    // Gets the adapter, the stream and the output pointer, so a row can swap any of them for null.
    std::function<HRESULT(IKovraKeywordDetectorAdapterImpl&, IStream*, SOUNDDETECTOR_PATTERNHEADER**)> call;
    HRESULT expected;
    std::string line;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const ValidationCase& row, std::ostream* out) { *out << row.name; }

class ArmingValidation : public ArmingPattern, public ::testing::WithParamInterface<ValidationCase> {};

// Validation comes first: a refused call leaves the output pointer as it was, never touches the
// stream, and ends with the error line.
TEST_P(ArmingValidation, RefusesBeforeReadingAnyModel) {
    FaultyStream* stream = FaultyStream::Create(Bytes("KWOV model"));
    StreamHolder holder(stream);
    SOUNDDETECTOR_PATTERNHEADER sentinel{};
    // Starts out non-null, so that even writing a null pointer into the output would be noticed.
    SOUNDDETECTOR_PATTERNHEADER* pattern = &sentinel;

    EXPECT_EQ(GetParam().call(*adapter, stream, &pattern), GetParam().expected);

    EXPECT_EQ(pattern, &sentinel);
    // The stream counts its calls; zero seeks and zero reads prove that validation ended the call
    // before the user model check.
    EXPECT_EQ(stream->Calls(FaultyStream::Call::Seek), 0u);
    EXPECT_EQ(stream->Calls(FaultyStream::Call::Read), 0u);
    const auto* line = logger.Find(GetParam().line);
    ASSERT_NE(line, nullptr) << GetParam().line;
    EXPECT_EQ(line->level, 1);
    EXPECT_EQ(line->flag, 0);
    // Nothing may be logged after the error, neither an exit line nor a second complaint.
    EXPECT_EQ(logger.entries.back().text, GetParam().line);
}

// Both entries are valid on their own. Rows with count 1 use the first, so the argument under test
// is the only thing wrong.
const KeywordSelector two[2] = {{1, 1033}, {1, 1031}};

// Takes the selector by value, so a row can write it inline although the adapter wants a pointer.
// The pointer is good for the length of the call.
HRESULT ArmOne(IKovraKeywordDetectorAdapterImpl& a, IStream* s, SOUNDDETECTOR_PATTERNHEADER** p, KeywordSelector k) {
    return a.BuildArmingPatternData(s, &k, 1, p);
}

// Start of the line shared by wrong keywords and unconfigured languages; the rows append the
// keyword and language they passed.
const std::string wrongKeyword =
    "[BuildArmingPatternData] Validation error, expected keyword ID: 1, actual keyword ID: ";

// A count of 0 is answered like a null selector array, with E_POINTER, while a count of 2 gives
// E_INVALIDARG. The last row passes null instead of the sentinel's address, which therefore stays
// untouched as well.
INSTANTIATE_TEST_SUITE_P(
    Parameters, ArmingValidation,
    ::testing::Values(
        ValidationCase{"NullStream",
                       [](auto& a, auto*, auto** p) { return a.BuildArmingPatternData(nullptr, two, 1, p); }, E_POINTER,
                       "[BuildArmingPatternData] Validation error, user model data is null."},
        ValidationCase{"NullSelectors",
                       [](auto& a, auto* s, auto** p) { return a.BuildArmingPatternData(s, nullptr, 1, p); }, E_POINTER,
                       "[BuildArmingPatternData] Validation error, keyword selectors are null."},
        ValidationCase{"NoSelectors", [](auto& a, auto* s, auto** p) { return a.BuildArmingPatternData(s, two, 0, p); },
                       E_POINTER, "[BuildArmingPatternData] Validation error, keyword selectors are null."},
        ValidationCase{"TwoSelectors",
                       [](auto& a, auto* s, auto** p) { return a.BuildArmingPatternData(s, two, 2, p); }, E_INVALIDARG,
                       "[BuildArmingPatternData] Validation error, supported number of keyword selectors: 1, actual "
                       "number of keyword selectors: 2."},
        ValidationCase{"KeywordZero",
                       [](auto& a, auto* s, auto** p) {
                           // The language is configured, so the refusal can only come from the
                           // keyword.
                           return ArmOne(a, s, p, {0, 1033});
                       },
                       E_INVALIDARG, wrongKeyword + "0. Language ID: 1033."},
        ValidationCase{"KeywordTwo",
                       [](auto& a, auto* s, auto** p) {
                           return ArmOne(a, s, p, {2, 1033});
                       },
                       E_INVALIDARG, wrongKeyword + "2. Language ID: 1033."},
        ValidationCase{"UnconfiguredLanguage",
                       [](auto& a, auto* s, auto** p) {
                           // Here the keyword is right and the language is not among those from
                           // SetUp. The expected line is still the one about the keyword ID.
                           return ArmOne(a, s, p, {1, 2057});
                       },
                       E_INVALIDARG, wrongKeyword + "1. Language ID: 2057."},
        // Writing the block through a null output would crash the host.
        ValidationCase{"NullPatternData",
                       [](auto& a, auto* s, auto**) { return a.BuildArmingPatternData(s, two, 1, nullptr); }, E_POINTER,
                       "[BuildArmingPatternData] Validation error, pattern data is null."}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

}  // namespace
