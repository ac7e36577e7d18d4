#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "KeywordDetectorAdapter.h"
#include "configuration/ConfigurationReader.h"

// What one engine call of an adapter operation needs for its language. Members go in reverse
// order: the wrapper first, as it refers to the parameters without owning them.
struct EngineInputs {
    std::unique_ptr<EnrollmentParameters> parameters;
    std::string constraints;
    std::unique_ptr<KeywordDetectorAdapterImplementation::IKovraWovWrapper,
                    KeywordDetectorAdapterImplementation::AdapterCustomDeleter>
        wrapper;
};

// The calling operation's own lines for the steps below; every operation logs them alike (flag 0).
struct EngineInputMessages {
    const char* parametersNotCreated;  // level 1, plain
    const char* parametersNotLoaded;   // level 1, with the load's result as status
    const char* sdkLevelFallback;      // level 3, formatted with the engine log level in effect
    const char* wrapperNotCreated;     // level 1, plain
};

// Loads the language's engine models, reads its thresholds, copies the constraints, reads
// "SDKLoggerLevel" (3 when missing) and creates the wrapper; only that creation is guarded.
// A failing step is logged with the operation's line and answered with E_FAIL.
HRESULT PrepareEngine(ConfigurationReader& reader, IKovraKeywordDetectorLogger* logger, uint16_t langId,
                      const EngineInputMessages& messages, EngineInputs* inputs);
