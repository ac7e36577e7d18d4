/*
 * Checks what GetCapabilities hands to the host and that it writes nothing when an output pointer
 * is null. Outputs holds the six results, preset so that an untouched one can be recognised; Query
 * passes their addresses, and Release returns what a successful call allocated. Media Foundation
 * must be running while a media type exists, so the fixture starts it before the test and stops it
 * after the adapter is gone. Tests create the adapter themselves, because the language list
 * varies.
 */
#include <gtest/gtest.h>
#include <mfapi.h>
#include <mfidl.h>
#include <objbase.h>
#include <windows.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "KeywordDetectorAdapter.h"
#include "support/CapturingLogger.h"
#include "support/ConfigurationFolder.h"
#include "support/RegistrySettings.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

// Needed only to create the adapter; no assertion below depends on its value.
constexpr GUID patternType = {0x1c2b3a49, 0x5e6f, 0x4a8b, {0x9c, 0xad, 0xbe, 0xcf, 0xd0, 0xe1, 0xf2, 0x03}};

// The six outputs, preset to values the operation never writes, so untouched outputs show.
struct Outputs {
    // Neither TRUE nor FALSE, so a write of either value is visible.
    BOOL supportsUserModels = 7;
    // The pointer presets aim at marker and not at null, so that a call which merely clears its
    // outputs is noticed too. They are never to be read through or freed.
    int32_t* keywordIds = reinterpret_cast<int32_t*>(&marker);
    uint32_t keywordIdCount = 77;
    uint16_t* langIds = reinterpret_cast<uint16_t*>(&marker);
    uint32_t langIdCount = 77;
    IMFMediaType* mediaType = reinterpret_cast<IMFMediaType*>(&marker);
    // Only its address matters. The presets point into this very object, so Untouched would fail
    // on a copy of it.
    int marker = 0;

    bool Untouched() const {
        const void* m = &marker;
        return supportsUserModels == 7 && keywordIds == m && keywordIdCount == 77 && langIds == m &&
               langIdCount == 77 && mediaType == m;
    }
    // Gives back what the host received.
    void Release() {
        // Call this only after a successful query: before that the pointers are presets, not
        // allocations. The two arrays belong to the COM task allocator, while the media type is
        // reference counted.
        CoTaskMemFree(keywordIds);
        CoTaskMemFree(langIds);
        mediaType->Release();
    }
};

// Shared by the success tests and the null output tests. SetUp leaves adapter empty, so a test has
// to call CreateAdapter before Query.
class Capabilities : public ::testing::Test {
protected:
    RegistrySettings registry;
    CapturingLogger logger;
    ConfigurationFolder folder;
    std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> adapter;

    // If the start fails, the fatal assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE))); }
    void TearDown() override {
        // Members are destroyed only after TearDown, so without this reset the adapter would
        // outlive Media Foundation.
        adapter.reset();
        MFShutdown();
    }

    // Must be called at most with the final list, as it writes the configuration and builds the
    // adapter in one go. Thresholds keep the defaults of Language, and the construction lines are
    // cleared from the log.
    void CreateAdapter(const std::vector<uint32_t>& languages) {
        for (const uint32_t id : languages) {
            ConfigurationFolder::Language language;
            language.id = id;
            folder.AddLanguage(language);
        }
        folder.WriteConfiguration();
        adapter = CreateKeywordDetectorAdapterImpl(&logger, folder.ConfigurationPath(), "test", patternType);
        logger.Clear();
    }

    HRESULT Query(Outputs& out) {
        return adapter->GetCapabilities(&out.supportsUserModels, &out.keywordIds, &out.keywordIdCount, &out.langIds,
                                        &out.langIdCount, &out.mediaType);
    }
};

// The ids are configured out of order, so the ascending result shows that the order of the
// configuration does not carry through.
TEST_F(Capabilities, OffersKeywordOneAndTheLanguagesInAscendingOrder) {
    CreateAdapter({1033, 1031, 2057});
    Outputs out;

    ASSERT_EQ(Query(out), S_OK);

    EXPECT_EQ(out.supportsUserModels, TRUE);
    ASSERT_EQ(out.keywordIdCount, 1u);
    EXPECT_EQ(out.keywordIds[0], 1);
    // Fatal, because the next line reads three elements from the array.
    ASSERT_EQ(out.langIdCount, 3u);
    EXPECT_EQ(std::vector<uint16_t>(out.langIds, out.langIds + 3), (std::vector<uint16_t>{1031, 1033, 2057}));
    ASSERT_NE(out.mediaType, nullptr);

    // Compares the complete log, so an additional or missing line fails, not just a wrong one.
    EXPECT_EQ(logger.Texts(),
              (std::vector<std::string>{"[GetCapabilities] Entry.", "[GetCapabilities] Languages supported: 3.",
                                        "[GetCapabilities] Exit, success."}));
    for (const auto& entry : logger.entries) {
        EXPECT_EQ(entry.level, 4) << entry.text;
        EXPECT_EQ(entry.flag, 0) << entry.text;
    }
    // The line with the language count has to reach the logger through its formatted entry point,
    // not as finished text.
    EXPECT_EQ(logger.entries[1].form, CapturingLogger::Form::Formatted);
    out.Release();
}

// Reads the attributes back from the media type, since the host learns the audio format from them
// alone.
TEST_F(Capabilities, MediaTypeReadsBackAsSixteenBitMonoPcmAtSixteenKilohertz) {
    CreateAdapter({1033});
    Outputs out;
    ASSERT_EQ(Query(out), S_OK);
    IMFMediaType* type = out.mediaType;

    GUID major{}, subtype{};
    ASSERT_EQ(type->GetGUID(MF_MT_MAJOR_TYPE, &major), S_OK);
    ASSERT_EQ(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_TRUE(IsEqualGUID(major, MFMediaType_Audio));
    EXPECT_TRUE(IsEqualGUID(subtype, MFAudioFormat_PCM));
    // The last two values follow from the others: 1 channel * 16 bits / 8 = 2 bytes per block, and
    // 16000 * 2 = 32000 bytes per second.
    const std::vector<std::pair<const GUID*, UINT32>> expected = {
        {&MF_MT_AUDIO_NUM_CHANNELS, 1},
        {&MF_MT_AUDIO_SAMPLES_PER_SECOND, 16000},
        {&MF_MT_AUDIO_BITS_PER_SAMPLE, 16},
        {&MF_MT_AUDIO_BLOCK_ALIGNMENT, 2},
        {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 32000},
    };
    for (const auto& [key, value] : expected) {
        UINT32 actual = 0;
        EXPECT_EQ(type->GetUINT32(*key, &actual), S_OK);
        EXPECT_EQ(actual, value);
    }
    out.Release();
}

// Two calls in a row must share nothing, so that a host can free one set while still using the
// other.
TEST_F(Capabilities, EveryCallHandsOutItsOwnArraysAndMediaType) {
    CreateAdapter({1033});
    Outputs first, second;
    ASSERT_EQ(Query(first), S_OK);
    ASSERT_EQ(Query(second), S_OK);
    EXPECT_NE(first.keywordIds, second.keywordIds);
    EXPECT_NE(first.langIds, second.langIds);
    EXPECT_NE(first.mediaType, second.mediaType);
    // The host holds the only reference: this release destroys the media type.
    EXPECT_EQ(first.mediaType->Release(), 0u);
    // The reference is gone, so Outputs::Release can no longer be used on first; its arrays are
    // freed by hand below.
    first.mediaType = nullptr;
    CoTaskMemFree(first.keywordIds);
    CoTaskMemFree(first.langIds);
    second.Release();
}

// No languages is a valid configuration. The count is 0, but the array pointer is still expected
// to be non-null, and it is freed like any other.
TEST_F(Capabilities, EmptyLanguageTableStillSucceeds) {
    CreateAdapter({});
    Outputs out;
    ASSERT_EQ(Query(out), S_OK);
    EXPECT_EQ(out.langIdCount, 0u);
    EXPECT_NE(out.langIds, nullptr);
    EXPECT_EQ(out.keywordIdCount, 1u);
    EXPECT_TRUE(logger.Contains("[GetCapabilities] Languages supported: 0."));
    EXPECT_TRUE(logger.Contains("[GetCapabilities] Exit, success."));
    out.Release();
}

// One call with a single output pointer replaced by null; the other five point into the Outputs
// object that the test inspects afterwards.
struct NullOutputCase {
    const char* name;
    std::function<HRESULT(IKovraKeywordDetectorAdapterImpl&, Outputs&)> call;
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const NullOutputCase& row, std::ostream* out) { *out << row.name; }

class CapabilitiesNullOutput : public Capabilities, public ::testing::WithParamInterface<NullOutputCase> {};

// All pointers must be checked before the first write: a call that filled some outputs and then
// found a null one would fail the Untouched check.
TEST_P(CapabilitiesNullOutput, WritesNothingAndAnswersEPointer) {
    CreateAdapter({1033});
    Outputs out;

    EXPECT_EQ(GetParam().call(*adapter, out), E_POINTER);

    EXPECT_TRUE(out.Untouched());
    // The error line follows the entry line directly, so neither the language count nor an exit
    // line is logged for a refused call.
    EXPECT_EQ(logger.Texts(),
              (std::vector<std::string>{
                  "[GetCapabilities] Entry.",
                  "[GetCapabilities] Validation error, one or more of the output parameters is null."}));
    EXPECT_EQ(logger.entries[1].level, 1);
    EXPECT_EQ(logger.entries[1].flag, 0);
}

// One row for each of the six parameters, in their order in the call. The error line does not say
// which one was null, so the row's name is what identifies it.
INSTANTIATE_TEST_SUITE_P(
    EachOutput, CapabilitiesNullOutput,
    ::testing::Values(NullOutputCase{"SupportsUserModels",
                                     [](IKovraKeywordDetectorAdapterImpl& a, Outputs& o) {
                                         return a.GetCapabilities(nullptr, &o.keywordIds, &o.keywordIdCount, &o.langIds,
                                                                  &o.langIdCount, &o.mediaType);
                                     }},
                      NullOutputCase{"KeywordIds",
                                     [](IKovraKeywordDetectorAdapterImpl& a, Outputs& o) {
                                         return a.GetCapabilities(&o.supportsUserModels, nullptr, &o.keywordIdCount,
                                                                  &o.langIds, &o.langIdCount, &o.mediaType);
                                     }},
                      NullOutputCase{"KeywordIdCount",
                                     [](IKovraKeywordDetectorAdapterImpl& a, Outputs& o) {
                                         return a.GetCapabilities(&o.supportsUserModels, &o.keywordIds, nullptr,
                                                                  &o.langIds, &o.langIdCount, &o.mediaType);
                                     }},
                      NullOutputCase{"LangIds",
                                     [](IKovraKeywordDetectorAdapterImpl& a, Outputs& o) {
                                         return a.GetCapabilities(&o.supportsUserModels, &o.keywordIds,
                                                                  &o.keywordIdCount, nullptr, &o.langIdCount,
                                                                  &o.mediaType);
                                     }},
                      NullOutputCase{"LangIdCount",
                                     [](IKovraKeywordDetectorAdapterImpl& a, Outputs& o) {
                                         return a.GetCapabilities(&o.supportsUserModels, &o.keywordIds,
                                                                  &o.keywordIdCount, &o.langIds, nullptr, &o.mediaType);
                                     }},
                      NullOutputCase{"MediaType",
                                     [](IKovraKeywordDetectorAdapterImpl& a, Outputs& o) {
                                         return a.GetCapabilities(&o.supportsUserModels, &o.keywordIds,
                                                                  &o.keywordIdCount, &o.langIds, &o.langIdCount,
                                                                  nullptr);
                                     }}),
    [](const ::testing::TestParamInfo<NullOutputCase>& info) { return std::string(info.param.name); });

}  // namespace
