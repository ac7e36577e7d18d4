// Log texts in this file are contract: hosts and tests match them character for character, typos included.
#include "adapter/KovraKeywordDetectorAdapterImpl.h"
#include "common/LogLevel.h"

#include <new>

KovraKeywordDetectorAdapterImpl::KovraKeywordDetectorAdapterImpl(IKovraKeywordDetectorLogger* logger,
                                                                 const std::string& configurationPath,
                                                                 const std::string& version, GUID patternType)
    : logger(logger), patternType(patternType) {
    configurationReader.reset(new (std::nothrow) ConfigurationReader(configurationPath, logger));
    // Every later step needs the reader; without memory for it there is no adapter.
    if (!configurationReader) {
        throw std::bad_alloc();
    }

    int32_t level = 0;
    configurationReader->GetLoggerSeverityLevelFromRegistry(&level, L"LoggerLevel", 5);
    const bool logToFile = configurationReader->GetLogToFileFromReg();
    logger->SetSeverityLevel(level);
    logger->SetLogToFile(logToFile);

    logger->LogFormatted(LogLevel::Flow, 0, "[KovraKeywordDetectorAdapter] Constructor - Version: %s.",
                         version.c_str());
    const HRESULT result = configurationReader->PreloadConfiguration();
    if (FAILED(result)) {
        configurationInvalid = true;
    }
    logger->LogFormatted(LogLevel::Flow, 0,
                         "[KovraKeywordDetectorAdapter] Constructor finished loading configuration. Result %d",
                         static_cast<int>(result));
}

KovraKeywordDetectorAdapterImpl::~KovraKeywordDetectorAdapterImpl() {
    // Built at the call: a host may destroy its adapter while the process exits (common/LogLine.h).
    logger->Log(LogLevel::Flow, 0, "[KovraKeywordDetectorAdapter] Destructor.");
}
