#pragma once

// The subcommands; each returns kwd's exit code or throws KwdError.

#include "host/CommandLine.h"

namespace Kwd {

int RunCapabilities(const Options& options);
int RunVerify(const Options& options);
int RunEnroll(const Options& options);
int RunArm(const Options& options);
int RunDetect(const Options& options);
int RunListen(const Options& options);
int RunRecord(const Options& options);
int RunDemo(const Options& options);
int RunDevices(const Options& options);

}  // namespace Kwd
