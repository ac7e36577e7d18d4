#pragma once

// A damaged pack and a miss look alike to a host: VerifyUserKeyword answers E_FAIL after its
// exit line "Key-phrase detected: FALSE." in both cases. The adapter's own lines tell them
// apart: a model the engine refused, a file that could not be loaded, a session the engine
// would not open. This reads those lines (docs/adapter-log.md) and says what is wrong.

#include <cstdint>
#include <string>

#include "host/ConsoleLogger.h"

namespace Kwd {

// What the lines heard since the logger's last Forget say is damaged in the language's pack,
// naming the file: "the pack's acoustic model /p/en-US-acoustic.bin is damaged: the engine
// refused it with status 5 (invalid image)". Empty when they say nothing of the kind.
std::string DamagedPack(const ConsoleLogger& logger, const std::string& configurationPath, uint16_t language);

// A line heard that says the engine session could not be opened, for a reason other than the
// pack; empty when there is none. Such a run is no answer either.
std::string FailedSession(const ConsoleLogger& logger);

// "the pack's predefined model <path>" for the language, for the detector's own complaints.
std::string PredefinedModelName(const std::string& configurationPath, uint16_t language);

}  // namespace Kwd
