// Each subcommand's help names exactly the options kwd lets it take, of those only some take:
// what the help offers (and the bash completion, which reads it) is never refused, and nothing
// it leaves out is quietly accepted.

#include <gtest/gtest.h>

#include <string>

#include "host/cli/CommandLine.h"
#include "host/cli/Usage.h"

namespace {

bool Names(const std::string& help, const std::string& option) {
    for (size_t at = help.find(option); at != std::string::npos; at = help.find(option, at + 1)) {
        const char after = at + option.size() < help.size() ? help[at + option.size()] : ' ';
        if (after != '-' && (after < 'a' || after > 'z')) {
            return true;
        }
    }
    return false;
}

TEST(KwdOptionScope, EachSubcommandsHelpNamesTheOptionsItTakes) {
    for (const std::string command :
         {"capabilities", "verify", "enroll", "arm", "detect", "listen", "record", "demo"}) {
        const std::string help = Kwd::CommandHelp(command);
        ASSERT_FALSE(help.empty()) << command;
        for (const std::string& option : Kwd::ScopedOptions()) {
            EXPECT_EQ(Names(help, option), Kwd::TakesOption(command, option)) << command << " " << option;
        }
    }
}

}  // namespace
