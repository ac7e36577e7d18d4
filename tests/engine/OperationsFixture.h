#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "KeywordDetectorAdapter.h"
#include "ScriptedEngine.h"
#include "support/CapturingLogger.h"
#include "support/ConfigurationFolder.h"
#include "support/ExpectLine.h"
#include "support/FaultyStream.h"
#include "support/RegistrySettings.h"
#include "support/TestMediaBuffer.h"

using AdapterPtr = std::unique_ptr<KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl,
                                   KeywordDetectorAdapterImplementation::AdapterCustomDeleter>;
using Form = CapturingLogger::Form;
using ScriptedEngine::Function;

namespace ScriptedEngine {
inline void PrintTo(Function function, std::ostream* out) { *out << "function " << static_cast<int>(function); }
}  // namespace ScriptedEngine
using ScriptedEngine::ScoreAnswer;

// An adapter from the shipped library over a configuration folder with language 1033
// (predefined threshold 2.0, user threshold 1.5, quality threshold 30), driving the scripted
// engine. No registry key: "SDKLoggerLevel" is missing unless a case sets it.
class OperationsFixture : public ::testing::Test {
protected:
    static constexpr GUID patternType = {0x8f3c2a10, 0x4b5d, 0x4e6f, {0x90, 0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07}};

    void SetUp() override {
        ScriptedEngine::Reset();
        folder.AddLanguage({});
        folder.WriteConfiguration();
    }

    // Created on first use, so that a case can change the folder or the registry first.
    KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl& Adapter() {
        if (!adapter) {
            adapter = KeywordDetectorAdapterImplementation::CreateKeywordDetectorAdapterImpl(
                &logger, folder.ConfigurationPath(), "1.0.0", patternType);
            logger.Clear();
        }
        return *adapter;
    }

    void ExpectLine(const std::string& text, Form form, int level, int flag, std::optional<int64_t> status = {}) const {
        ::ExpectLine(logger, text, form, level, flag, status);
    }

    // The log level text the engine received in its last session.
    static std::string EngineLogLevel() {
        const auto attributes = ScriptedEngine::CallsOf(Function::SetAttribute);
        for (auto call = attributes.rbegin(); call != attributes.rend(); ++call) {
            if (call->id == 13) {
                return call->text;
            }
        }
        return "(none)";
    }

    RegistrySettings registry;
    ConfigurationFolder folder;
    CapturingLogger logger;
    AdapterPtr adapter;
};
