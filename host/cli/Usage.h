#pragma once

// kwd's help texts: the tool's and each subcommand's, each with an example line.

#include <string>

namespace Kwd {

std::string ToolHelp();
// Empty when the subcommand is unknown.
std::string CommandHelp(const std::string& command);

}  // namespace Kwd
