#include "host/CommandLine.h"

#include <charconv>

#include "host/KwdError.h"

namespace kwd {

namespace {

const std::vector<std::string> kCommands = {"capabilities", "verify", "enroll", "arm", "detect", "demo", "help"};

[[noreturn]] void Usage(const std::string& message) { throw KwdError(ExitUsage, message + " (see kwd --help)"); }

long ParseNumber(const std::string& option, const std::string& text, long low, long high) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        Usage(option + " expects a number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
              text + "'");
    }
    return value;
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    bool onlyFiles = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
            if (options.command.empty() && !onlyFiles) {
                bool known = false;
                for (const std::string& command : kCommands) {
                    known = known || command == argument;
                }
                if (!known) {
                    Usage("unknown subcommand '" + argument + "'");
                }
                options.command = argument == "help" ? "" : argument;
                options.help = options.help || argument == "help";
                continue;
            }
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }
        // --name=value and --name value are both accepted.
        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (const size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        auto value = [&]() -> std::string {
            if (!inlineValue && i + 1 < arguments.size()) {
                inlineValue = arguments[++i];
            }
            if (!inlineValue || inlineValue->empty()) {
                Usage(name + " needs a value");
            }
            return *inlineValue;
        };
        auto flag = [&](bool& target) {
            if (inlineValue) {
                Usage(name + " takes no value");
            }
            target = true;
        };
        if (name == "--config") {
            options.config = value();
        } else if (name == "--lang") {
            options.lang = static_cast<uint16_t>(ParseNumber(name, value(), 1, 0xFFFE));
        } else if (name == "--model") {
            options.model = value();
        } else if (name == "--out") {
            options.out = value();
        } else if (name == "--log-level") {
            options.logLevel = static_cast<int>(ParseNumber(name, value(), 0, 5));
        } else if (name == "--log-file") {
            options.logFile = value();
        } else if (name == "--json") {
            flag(options.json);
        } else if (name == "--help" || name == "-h") {
            flag(options.help);
        } else if (name == "--version") {
            flag(options.version);
        } else if (name == "--no-progress") {
            flag(options.noProgress);
        } else {
            Usage("unknown option '" + name + "'");
        }
    }
    return options;
}

}  // namespace kwd
