/*
 * Creates adapters with a configuration path that cannot be loaded and checks what creation, calls
 * and destruction leave in a capturing logger. The fixture tests share one factory helper, so the
 * logger already holds the creation entries when a test body continues, and tests about later
 * output clear it first. Registry values have to be set before that helper runs, because they are
 * read and passed to the logger during creation.
 */
#include <gtest/gtest.h>

#include <string>

#include "KeywordDetectorAdapter.h"
#include "support/CapturingLogger.h"
#include "support/RegistrySettings.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

constexpr GUID patternType = {0x1c2b3a49, 0x5e6f, 0x4a8b, {0x9c, 0xad, 0xbe, 0xcf, 0xd0, 0xe1, 0xf2, 0x03}};

class Lifecycle : public ::testing::Test {
protected:
    RegistrySettings registry;
    // The adapter receives this object's address and still logs from its destructor. Adapters held
    // in a test body are destroyed before the fixture's members, which keeps the address valid
    // until the last entry.
    CapturingLogger logger;

    std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> MakeAdapter(
        const std::string& version = "1.2.3") {
        // The path does not exist, so loading ends in E_FAIL, yet the caller still gets a non-null
        // adapter in a state where most operations refuse to work.
        return CreateKeywordDetectorAdapterImpl(&logger, "no-such-folder/configuration.xml", version, patternType);
    }
};

TEST_F(Lifecycle, MissingConfigurationLogsRegistryThenVersionThenNegativeResult) {
    auto adapter = MakeAdapter();
    ASSERT_NE(adapter, nullptr);

    const auto& e = logger.entries;
    // Six entries are the minimum: two registry messages, two setter calls, the version line and
    // the final result. Loading may log more in between, so the result is looked up with back()
    // instead of a fixed index.
    ASSERT_GE(e.size(), 6u);
    EXPECT_EQ(e[0].text, "[GetLoggerSeverityLevelFromRegistry] Failed to open registry. Status: 0x2");
    EXPECT_EQ(e[0].level, 4);
    EXPECT_EQ(e[0].flag, 1);
    EXPECT_EQ(e[1].text, "[GetLogToFileFromReg] Failed to open registry. Status: 0x2");
    // Setter calls are recorded among the text entries, with the passed value in status. Both
    // registry reads failed with 0x2, the Win32 code for not found, and the setters are still
    // called, with 0.
    EXPECT_EQ(e[2].form, CapturingLogger::Form::SetSeverityLevel);
    EXPECT_EQ(e[2].status, 0);
    EXPECT_EQ(e[3].form, CapturingLogger::Form::SetLogToFile);
    EXPECT_EQ(e[3].status, 0);
    EXPECT_EQ(e[4].text, "[KovraKeywordDetectorAdapter] Constructor - Version: 1.2.3.");
    EXPECT_EQ(e[4].level, 4);
    EXPECT_EQ(e[4].flag, 0);
    const auto& last = e.back();
    // The result is printed as a signed decimal: E_FAIL is 0x80004005, which becomes -2147467259.
    EXPECT_EQ(last.text, "[KovraKeywordDetectorAdapter] Constructor finished loading configuration. Result " +
                             std::to_string(static_cast<int>(E_FAIL)));
    EXPECT_EQ(last.level, 4);
}

TEST_F(Lifecycle, InvalidConfigurationRefusesEveryOperationButDetectionParsing) {
    auto adapter = MakeAdapter();
    logger.Clear();

    BOOL supports = FALSE;
    int32_t* keywords = nullptr;
    uint16_t* languages = nullptr;
    uint32_t keywordCount = 0, languageCount = 0;
    IMFMediaType* mediaType = nullptr;
    // Null outputs too: the configuration check comes first.
    EXPECT_EQ(adapter->GetCapabilities(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(adapter->GetCapabilities(&supports, &keywords, &keywordCount, &languages, &languageCount, &mediaType),
              E_FAIL);
    EXPECT_EQ(adapter->VerifyUserKeyword(nullptr, 0, 0, 0, nullptr), E_FAIL);
    const int32_t positions[1] = {0};
    EXPECT_EQ(adapter->ComputeAndAddUserModelData(nullptr, {1, 1033}, positions, nullptr, 0), E_FAIL);
    const KeywordSelector selector{1, 1033};
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    EXPECT_EQ(adapter->BuildArmingPatternData(nullptr, &selector, 1, &pattern), E_FAIL);
    // A refused call leaves the caller's output pointers as they were, so there is nothing to free
    // here.
    EXPECT_EQ(keywords, nullptr);
    EXPECT_EQ(pattern, nullptr);

    EXPECT_TRUE(
        logger.InOrder({"[GetCapabilities] Entry.", "[GetCapabilities] Invalid configuration!",
                        "[GetCapabilities] Entry.", "[GetCapabilities] Invalid configuration!",
                        "[VerifyUserKeyword] Entry.", "[VerifyUserKeyword] Invalid configuration!",
                        "[ComputeAndAddUserModelData] Entry.", "[ComputeAndAddUserModelData] Invalid configuration!",
                        "[BuildArmingPatternData] Entry.", "[BuildArmingPatternData] Invalid configuration!"}));
    for (const auto& entry : logger.entries) {
        if (entry.text.find("Invalid configuration!") != std::string::npos) {
            EXPECT_EQ(entry.level, 2);
            EXPECT_EQ(entry.flag, 0);
        }
    }

    // Parsing is the exception: with null inputs it answers E_POINTER instead of E_FAIL, so its
    // argument check is reached even though no configuration was loaded.
    logger.Clear();
    int32_t keywordId = 0;
    uint16_t langId = 0;
    BOOL matched = FALSE;
    uint64_t start = 0, end = 0;
    EXPECT_EQ(adapter->ParseDetectionResultData(nullptr, nullptr, &keywordId, &langId, &matched, &start, &end),
              E_POINTER);
    EXPECT_FALSE(logger.Contains("[ParseDetectionResultData] Invalid configuration!"));
}

TEST_F(Lifecycle, EmptyVersionIsOnlyLogged) {
    auto adapter = MakeAdapter("");
    EXPECT_TRUE(logger.Contains("[KovraKeywordDetectorAdapter] Constructor - Version: ."));
}

TEST_F(Lifecycle, UntypedDeleterRunsTheDestructor) {
    // release() gives up ownership, so the explicit deleter call below is the only one that
    // destroys the object.
    IKovraKeywordDetectorAdapterImpl* raw = MakeAdapter().release();
    logger.Clear();

    void* untyped = raw;
    // Through void* the static type is lost, so the deleter itself has to get back to the type
    // whose destructor must run. Exactly one entry shows that it ran once.
    AdapterCustomDeleter()(untyped);
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].text, "[KovraKeywordDetectorAdapter] Destructor.");
    EXPECT_EQ(logger.entries[0].level, 4);
    EXPECT_EQ(logger.entries[0].flag, 0);
}

TEST_F(Lifecycle, UniquePointerReleaseLogsDestructorOnce) {
    auto adapter = MakeAdapter();
    logger.Clear();
    adapter.reset();
    // Comparing the complete list also rules out a second destructor line.
    EXPECT_EQ(logger.Texts(), std::vector<std::string>{"[KovraKeywordDetectorAdapter] Destructor."});
}

TEST(AdapterCustomDeleter, NullPointerAndAssignmentsDoNothing) {
    AdapterCustomDeleter deleter;
    deleter(nullptr);
    AdapterCustomDeleter other;
    EXPECT_EQ(&(other = deleter), &other);
    EXPECT_EQ(&(other = AdapterCustomDeleter()), &other);
}

}  // namespace

namespace {

TEST_F(Lifecycle, RegistryValuesReachTheLoggerBeforeTheVersionLine) {
    registry.SetDword(L"LoggerLevel", 5);
    // Any difference between logged and applied value shows here: 2 is logged as read but reaches
    // SetLogToFile as 1, while level 5 is passed on unchanged.
    registry.SetDword(L"LogToFile", 2);
    auto adapter = MakeAdapter();
    const auto& e = logger.entries;
    ASSERT_GE(e.size(), 5u);
    EXPECT_EQ(e[0].text, "[GetLoggerSeverityLevelFromRegistry] Logger LoggerLevel severity level: 5.");
    EXPECT_EQ(e[1].text, "[GetLogToFileFromReg] Log to file value: 2.");
    EXPECT_EQ(e[2].form, CapturingLogger::Form::SetSeverityLevel);
    EXPECT_EQ(e[2].status, 5);
    EXPECT_EQ(e[3].form, CapturingLogger::Form::SetLogToFile);
    EXPECT_EQ(e[3].status, 1);
    EXPECT_EQ(e[4].text, "[KovraKeywordDetectorAdapter] Constructor - Version: 1.2.3.");
}

TEST_F(Lifecycle, OutOfRangeLoggerLevelLeavesZero) {
    // Level 5 is accepted in the test above, so 6 is the first value past the upper limit; the
    // setter then receives 0, as it does with no registry value.
    registry.SetDword(L"LoggerLevel", 6);
    auto adapter = MakeAdapter();
    ASSERT_GE(logger.entries.size(), 3u);
    EXPECT_EQ(logger.entries[2].form, CapturingLogger::Form::SetSeverityLevel);
    EXPECT_EQ(logger.entries[2].status, 0);
}

}  // namespace
