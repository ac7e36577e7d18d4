/*
 * Checks that the outcome of loading the configuration, which happens while the adapter is
 * constructed, decides whether GetCapabilities works afterwards. SetUp writes a good configuration
 * for two languages; a test may damage the folder and then calls MakeAdapter. The result is
 * observed twice: in the constructor's log line and through ReportedLanguages.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "KeywordDetectorAdapter.h"
#include "support/CapturingLogger.h"
#include "support/ConfigurationFolder.h"
#include "support/RegistrySettings.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

constexpr GUID patternType = {0x5a0c7e21, 0x3b4d, 0x4e6f, {0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7}};

// Followed by the result as a signed decimal number: 0 for S_OK, -2147467259 for E_FAIL.
const std::string constructorResult =
    "[KovraKeywordDetectorAdapter] Constructor finished loading configuration. Result ";

class ConfigurationLoad : public ::testing::Test {
protected:
    RegistrySettings registry;
    CapturingLogger logger;
    ConfigurationFolder folder;

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_LITE)));
        for (const uint32_t id : {1033u, 1031u}) {
            ConfigurationFolder::Language language;
            language.id = id;
            folder.AddLanguage(language);
        }
        folder.WriteConfiguration();
    }
    void TearDown() override { MFShutdown(); }

    // Separate from SetUp so that a test can alter the files first. The tests keep the adapter in
    // a local variable, so it is destroyed before TearDown shuts Media Foundation down.
    std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> MakeAdapter() {
        return CreateKeywordDetectorAdapterImpl(&logger, folder.ConfigurationPath(), "1.0", patternType);
    }

    // The languages the adapter reports, or the failing code.
    HRESULT ReportedLanguages(IKovraKeywordDetectorAdapterImpl& adapter, std::vector<uint16_t>* languages) {
        BOOL supports = FALSE;
        int32_t* keywords = nullptr;
        uint32_t keywordCount = 0;
        uint16_t* langIds = nullptr;
        uint32_t langIdCount = 0;
        IMFMediaType* mediaType = nullptr;
        const HRESULT result =
            adapter.GetCapabilities(&supports, &keywords, &keywordCount, &langIds, &langIdCount, &mediaType);
        // Only a successful call hands anything out. On failure the caller's vector stays as it
        // was and nothing is released.
        if (SUCCEEDED(result)) {
            languages->assign(langIds, langIds + langIdCount);
            CoTaskMemFree(keywords);
            CoTaskMemFree(langIds);
            mediaType->Release();
        }
        return result;
    }
};

TEST_F(ConfigurationLoad, TwoLanguagesLeaveTheAdapterValid) {
    auto adapter = MakeAdapter();
    EXPECT_TRUE(logger.Contains(constructorResult + "0"));
    // A good load must log nothing at level 1 or 2. Severity and log-to-file calls are captured in
    // the same list but are not messages, so they are skipped.
    for (const auto& entry : logger.entries) {
        if (entry.form != CapturingLogger::Form::SetSeverityLevel &&
            entry.form != CapturingLogger::Form::SetLogToFile) {
            EXPECT_GT(entry.level, 2) << entry.text;
        }
    }

    std::vector<uint16_t> languages;
    EXPECT_EQ(ReportedLanguages(*adapter, &languages), S_OK);
    EXPECT_EQ(languages, (std::vector<uint16_t>{1031, 1033}));
}

TEST_F(ConfigurationLoad, FailedLoadMarksTheAdapterInvalid) {
    // Happens after the configuration was written and before the adapter loads it. One missing
    // file of one language is enough to fail the whole load.
    folder.RemoveFile(ConfigurationFolder::UserThresholdFile(1031));
    auto adapter = MakeAdapter();
    EXPECT_TRUE(logger.InOrder({"[ReadThresholdFile] Failed to open threshold file.",
                                "[PreloadConfiguration] Failed to read threshold file.",
                                constructorResult + std::to_string(static_cast<int>(E_FAIL))}));

    std::vector<uint16_t> languages;
    // Creation still returns an adapter; the failure surfaces here, where the call is refused.
    EXPECT_EQ(ReportedLanguages(*adapter, &languages), E_FAIL);
    EXPECT_TRUE(logger.Contains("[GetCapabilities] Invalid configuration!"));
}

}  // namespace
