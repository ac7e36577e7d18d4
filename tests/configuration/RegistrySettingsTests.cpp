/*
 * Checks how ConfigurationReader takes the logger level and the log-to-file switch from the
 * registry. Each test puts the registry into a state through the RegistrySettings member, calls
 * the reader and compares the returned value, the caller's variable and the logged lines. The
 * states run from no key at all, through a key without values, to values in range, out of range or
 * too long. Lines pile up in the fixture's logger, so a test that reads twice sees both in order.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <ostream>
#include <string>

#include "configuration/ConfigurationReader.h"
#include "support/CapturingLogger.h"
#include "support/RegistrySettings.h"

namespace {

// The order of the members matters: the reader is given the logger's address, so the logger is
// declared before it and outlives it.
class RegistryRead : public ::testing::Test {
protected:
    RegistrySettings registry;
    CapturingLogger logger;
    // No test here loads a configuration, so the file name only fills the constructor's parameter.
    ConfigurationReader reader{"unused.xml", &logger};
};

TEST_F(RegistryRead, NoKeyLeavesDefaultsWithOpenFailureLines) {
    // A preset that a failed read must leave alone, which the check for 3 confirms.
    int32_t level = 3;
    EXPECT_EQ(reader.GetLoggerSeverityLevelFromRegistry(&level, L"SDKLoggerLevel", 6), E_FAIL);
    EXPECT_EQ(level, 3);
    EXPECT_FALSE(reader.GetLogToFileFromReg());
    ASSERT_EQ(logger.entries.size(), 2u);
    // 0x2 is the Windows code ERROR_FILE_NOT_FOUND, here for the key itself.
    EXPECT_EQ(logger.entries[0].text, "[GetLoggerSeverityLevelFromRegistry] Failed to open registry. Status: 0x2");
    EXPECT_EQ(logger.entries[1].text, "[GetLogToFileFromReg] Failed to open registry. Status: 0x2");
    for (const auto& entry : logger.entries) {
        EXPECT_EQ(entry.level, 4);
        EXPECT_EQ(entry.flag, 1);
        EXPECT_EQ(entry.form, CapturingLogger::Form::Formatted);
    }
}

TEST_F(RegistryRead, MissingValuesReportNotFound) {
    // With the key present but empty, opening succeeds and the failure moves to the query. The
    // status is again 0x2, so only the text tells the two situations apart.
    registry.CreateKey();
    int32_t level = 0;
    EXPECT_EQ(reader.GetLoggerSeverityLevelFromRegistry(&level, L"LoggerLevel", 5), E_FAIL);
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(reader.GetLogToFileFromReg());
    EXPECT_EQ(logger.Texts(),
              (std::vector<std::string>{"[GetLoggerSeverityLevelFromRegistry] Failed to query registry key LoggerLevel "
                                        "value with status: 0x2.Setting logger level to: 0",
                                        "[GetLogToFileFromReg] Failed to query registry key value with status: 0x2."}));
}

// A stored value with its upper bound, and what must come of it. The level field is what the
// caller's variable holds afterwards, which for a rejected value is the preset 3.
struct LevelCase {
    const wchar_t* name;
    uint32_t stored;
    int32_t maxLevel;
    HRESULT result;
    int32_t level;
    std::string line;
    int lineLevel;
};

// Printed as the value it stores: the default printer shows the bytes, pointers included, which
// differ per run.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << std::string(c.name, c.name + std::wcslen(c.name)) << " = " << c.stored << " (highest " << c.maxLevel << ")";
}

// Inherits the registry, logger and reader of the plain tests and adds the parameter.
class LevelValues : public RegistryRead, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelValues, AcceptOnlyZeroToBound) {
    const LevelCase& c = GetParam();
    registry.SetDword(c.name, c.stored);
    // Differs from the levels the table accepts, 0, 5 and 6, so an accepted value is seen to be
    // written and a rejected one is seen not to be.
    int32_t level = 3;
    EXPECT_EQ(reader.GetLoggerSeverityLevelFromRegistry(&level, c.name, c.maxLevel), c.result);
    EXPECT_EQ(level, c.level);
    ASSERT_EQ(logger.entries.size(), 1u);
    EXPECT_EQ(logger.entries[0].text, c.line);
    EXPECT_EQ(logger.entries[0].level, c.lineLevel);
    EXPECT_EQ(logger.entries[0].flag, 1);
}

// The bound is inclusive: 5 passes with a highest level of 5, and 6 does not. 0xFFFFFFFF is read
// as a signed number, so it fails as -1 at the lower end rather than as a huge value at the upper
// one. Accepted values log at level 4, rejected ones at 3.
INSTANTIATE_TEST_SUITE_P(
    Registry, LevelValues,
    ::testing::Values(
        LevelCase{L"LoggerLevel", 5, 5, S_OK, 5,
                  "[GetLoggerSeverityLevelFromRegistry] Logger LoggerLevel severity level: 5.", 4},
        LevelCase{L"LoggerLevel", 0, 5, S_OK, 0,
                  "[GetLoggerSeverityLevelFromRegistry] Logger LoggerLevel severity level: 0.", 4},
        LevelCase{
            L"LoggerLevel", 6, 5, E_FAIL, 3,
            "[GetLoggerSeverityLevelFromRegistry] Logger LoggerLevel level for key out of range [0, 5].Actual value: 6. "
            "Using default level: NO_LOGS.",
            3},
        LevelCase{
            L"LoggerLevel", 0xFFFFFFFFu, 5, E_FAIL, 3,
            "[GetLoggerSeverityLevelFromRegistry] Logger LoggerLevel level for key out of range [0, 5].Actual value: -1. "
            "Using default level: NO_LOGS.",
            3},
        LevelCase{L"SDKLoggerLevel", 6, 6, S_OK, 6,
                  "[GetLoggerSeverityLevelFromRegistry] Logger SDKLoggerLevel severity level: 6.", 4},
        LevelCase{
            L"SDKLoggerLevel", 7, 6, E_FAIL, 3,
            "[GetLoggerSeverityLevelFromRegistry] Logger SDKLoggerLevel level for key out of range [0, 6].Actual value: 7. "
            "Using default level: NO_LOGS.",
            3}));

TEST_F(RegistryRead, DataLongerThanFourBytesCountsAsMissing) {
    // In UTF-16 with its terminator, "12" takes 6 bytes, more than a 32-bit value has room for.
    // The query then reports 0xea, ERROR_MORE_DATA, and the digits are never interpreted.
    registry.SetString(L"LoggerLevel", L"12");
    registry.SetString(L"LogToFile", L"yes");
    int32_t level = 0;
    EXPECT_EQ(reader.GetLoggerSeverityLevelFromRegistry(&level, L"LoggerLevel", 5), E_FAIL);
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(reader.GetLogToFileFromReg());
    EXPECT_EQ(logger.Texts(), (std::vector<std::string>{
                                  "[GetLoggerSeverityLevelFromRegistry] Failed to query registry key LoggerLevel "
                                  "value with status: 0xea.Setting logger level to: 0",
                                  "[GetLogToFileFromReg] Failed to query registry key value with status: 0xea."}));
}

// The value 2 shows that the switch is not compared with 1.
TEST_F(RegistryRead, LogToFileIsAnyNonZeroValue) {
    registry.SetDword(L"LogToFile", 2);
    EXPECT_TRUE(reader.GetLogToFileFromReg());
    EXPECT_EQ(logger.Texts(), std::vector<std::string>{"[GetLogToFileFromReg] Log to file value: 2."});
    // Changed only after the log was compared, as the next read may add a line of its own.
    registry.SetDword(L"LogToFile", 0);
    EXPECT_FALSE(reader.GetLogToFileFromReg());
}

}  // namespace
