#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "support/CapturingLogger.h"
#include "support/FaultyStream.h"
#include "support/RegistrySettings.h"

// An adapter whose configuration is of no interest: the stream operations need only its logger.
class StorageFixture : public ::testing::Test {
protected:
    RegistrySettings registry;
    CapturingLogger logger;
    KovraKeywordDetectorAdapterImpl adapter{&logger, "no-such-folder/configuration.xml", "test", GUID{}};

    void SetUp() override { logger.Clear(); }

    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

    // The line is logged once with this level and form, flag 1, and (for the status form) this status.
    void ExpectLine(const std::string& text, int level, CapturingLogger::Form form,
                    std::optional<HRESULT> status = std::nullopt) const {
        const CapturingLogger::Entry* entry = logger.Find(text);
        ASSERT_NE(entry, nullptr) << "missing line: " << text;
        EXPECT_EQ(entry->level, level) << text;
        EXPECT_EQ(entry->form, form) << text;
        EXPECT_EQ(entry->flag, 1) << text;
        if (status) {
            EXPECT_EQ(entry->status, *status) << text;
        }
    }

    void ExpectEveryLineFlagged() const {
        for (const auto& entry : logger.entries) {
            EXPECT_EQ(entry.flag, 1) << entry.text;
        }
    }
};
