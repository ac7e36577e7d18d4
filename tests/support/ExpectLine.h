#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/CapturingLogger.h"

// The entry with this text was logged, with this form, level, flag and (if given) status.
inline void ExpectLine(const CapturingLogger& logger, const std::string& text, CapturingLogger::Form form, int level,
                       int flag, std::optional<int64_t> status = {}) {
    const CapturingLogger::Entry* entry = logger.Find(text);
    ASSERT_NE(entry, nullptr) << "missing line: " << text;
    EXPECT_EQ(entry->form, form) << text;
    EXPECT_EQ(entry->level, level) << text;
    EXPECT_EQ(entry->flag, flag) << text;
    if (status) {
        EXPECT_EQ(entry->status, *status) << text;
    }
}
