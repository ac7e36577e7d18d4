/*
 * Turns the argument list into an Options value, or throws a usage error with a one-line message.
 * ParseCommandLine walks the arguments once, taking the first bare word as the subcommand and
 * later ones as files, and checks each value as it is read. Whether an option suits the subcommand
 * is decided after the walk, since options may come before it; the table kScopedOptions answers
 * that for the parser, TakesOption and ScopedOptions alike.
 */
#include "host/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/LogLevel.h"
#include "host/KwdError.h"
#include "host/Languages.h"

namespace Kwd {

namespace {

// The order settles ties in NearestCommand: the first of equally near names wins.
const std::vector<std::string> kCommands = {"capabilities", "verify", "enroll", "arm",     "detect",
                                            "listen",       "record", "demo",   "devices", "help"};

[[noreturn]] void Usage(const std::string& message) { throw KwdError(ExitUsage, message + " (see kwd --help)"); }

// Options only some subcommands read; any other would ignore them without a word, so a slip
// ("kwd verify --seconds 5") would pass for an answer. Options not named here go with every one.
struct OptionScope {
    const char* option;
    std::vector<std::string> commands;
};
// A new option that only some subcommands read needs a row here as well as its branch in
// ParseCommandLine; a row alone leaves it an unknown option.
const std::vector<OptionScope> kScopedOptions = {
    {"--model", {"enroll", "arm", "detect", "listen", "demo"}},
    {"--out", {"arm"}},
    {"--threshold", {"detect", "listen", "demo"}},
    {"--min-takes", {"enroll"}},
    {"--force", {"enroll", "record"}},
    {"--raw", {"verify", "enroll", "detect"}},
    {"--rate", {"verify", "enroll", "detect"}},
    {"--format", {"verify", "enroll", "detect"}},
    {"--channels", {"verify", "enroll", "detect"}},
    {"--truth", {"detect", "listen"}},
    {"--scores", {"detect", "listen"}},
    {"--device", {"listen", "record"}},
    {"--seconds", {"listen", "record"}},
    {"--realtime", {"detect"}},
};

// Commas, with "and" before the last: one word stands alone, two give "listen and record", three
// give "verify, enroll and detect".
std::string Listed(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + words[i];
    }
    return text;
}

// Null means that the option has no row, and so no limit.
const OptionScope* ScopeOf(const std::string& option) {
    for (const OptionScope& scope : kScopedOptions) {
        if (option == scope.option) {
            return &scope;
        }
    }
    return nullptr;
}

void CheckScopes(const std::string& command, const std::vector<std::string>& given) {
    for (const std::string& option : given) {
        // ScopeOf cannot be null inside this branch: TakesOption answers true for an option
        // without a row.
        if (!TakesOption(command, option)) {
            throw KwdError(ExitUsage, option + " is for " + Listed(ScopeOf(option)->commands) + "; " + command +
                                          " does not take it (see kwd " + command + " --help)");
        }
    }
}

// Both bounds are allowed. from_chars skips no spaces and reports overflow through `error`; the
// test of `stop` refuses trailing text, so "5s" fails although its 5 parses.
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

// strtod accepts "inf" and "nan" too; isfinite has to refuse them, because a nan would pass both
// range comparisons.
double ParseDecimal(const std::string& option, const std::string& text, double low, double high) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < low || value > high) {
        // The message cuts the bounds to whole numbers, so a fractional bound would be shown
        // wrongly.
        Usage(option + " expects a number from " + std::to_string(static_cast<long>(low)) + " to " +
              std::to_string(static_cast<long>(high)) + ", not '" + text + "'");
    }
    return value;
}

// Levenshtein distance (insert, delete, replace, each costing 1) kept in a single row: after pass
// i, row[j] is the distance between the first i characters of `a` and the first j of `b`. "lisen"
// to "listen" is 1.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Still the previous pass's value; saved before it is overwritten, since the next
            // column needs it as its diagonal.
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

bool TakesOption(const std::string& command, const std::string& option) {
    const OptionScope* scope = ScopeOf(option);
    return scope == nullptr ||
           std::find(scope->commands.begin(), scope->commands.end(), command) != scope->commands.end();
}

std::vector<std::string> ScopedOptions() {
    std::vector<std::string> options;
    for (const OptionScope& scope : kScopedOptions) {
        options.push_back(scope.option);
    }
    return options;
}

std::optional<std::string> NearestCommand(const std::string& text) {
    // Two edits, or the start of a name, is a slip; more is another word.
    std::optional<std::string> nearest;
    // One more than the two edits allowed, because the comparison below is strict.
    size_t best = 3;
    for (const std::string& command : kCommands) {
        // A prefix counts as distance 0, so "de" gives "detect", listed before "demo" and
        // "devices". Empty text is kept out of the prefix rule, as it starts every name; its edit
        // distance is then the name's length, at least 3, and nothing is suggested.
        const size_t distance = !text.empty() && command.rfind(text, 0) == 0 ? 0 : EditDistance(text, command);
        if (distance < best) {
            best = distance;
            nearest = command;
        }
    }
    return nearest;
}

// Without --raw the rate, format and channel values are left out of the answer, whatever was
// parsed for them.
std::optional<RawFormat> Options::Raw() const {
    if (!raw) {
        return std::nullopt;
    }
    RawFormat format;
    format.rate = rate;
    format.sample = sampleFormat;
    format.channels = channels;
    return format;
}

// An option given twice keeps its last value, while files add up in the order typed.
Options ParseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> given;
    bool onlyFiles = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The empty test must come before argument[0] is looked at. A lone "-" counts as a bare
        // word, which detect reads as standard input.
        if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
            if (options.command.empty() && !onlyFiles) {
                bool known = false;
                for (const std::string& command : kCommands) {
                    known = known || command == argument;
                }
                if (!known) {
                    const auto nearest = NearestCommand(argument);
                    Usage("unknown subcommand '" + argument + "'" +
                          (nearest ? "; did you mean '" + *nearest + "'?" : std::string()));
                }
                // "help" leaves the command empty, so the next bare word is still taken as a
                // subcommand: "kwd help listen" ends with command "listen" and help set.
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
        // Split at the first equals sign, so "--out=a=b" gives the value "a=b".
        if (const size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        // The name goes in without its value, since CheckScopes looks it up in the table as it
        // stands.
        given.push_back(name);
        // Takes the inline value, else the next argument, moving `i` past it so that the loop does
        // not read it again. That argument may begin with a dash, which lets "--threshold -200"
        // work. An empty value is refused in both forms.
        auto value = [&]() -> std::string {
            if (!inlineValue && i + 1 < arguments.size()) {
                inlineValue = arguments[++i];
            }
            if (!inlineValue || inlineValue->empty()) {
                Usage(name + " needs a value");
            }
            return *inlineValue;
        };
        // A switch never consumes the next argument, and "--json=1" is an error rather than
        // ignored.
        auto flag = [&](bool& target) {
            if (inlineValue) {
                Usage(name + " takes no value");
            }
            target = true;
        };
        if (name == "--config") {
            options.config = value();
        } else if (name == "--pack") {
            options.pack = value();
        } else if (name == "--lang") {
            const std::string text = value();
            const auto language = ParseLanguage(text);
            if (!language) {
                Usage("--lang expects a language identifier (1033) or one of the tags " + KnownLanguageTags() +
                      ", not '" + text + "'");
            }
            options.lang = *language;
            options.langGiven = true;
        } else if (name == "--threshold") {
            options.threshold = ParseDecimal(name, value(), -8388608.0, 8388607.0);
        } else if (name == "--min-takes") {
            options.minTakes = static_cast<int>(ParseNumber(name, value(), 1, 64));
        } else if (name == "--force") {
            flag(options.force);
        } else if (name == "--raw") {
            flag(options.raw);
        } else if (name == "--rate") {
            options.rate = static_cast<int>(ParseNumber(name, value(), kLowestRate, kHighestRate));
        } else if (name == "--format") {
            const std::string text = value();
            if (text != "s16" && text != "f32") {
                Usage("--format expects s16 or f32, not '" + text + "'");
            }
            options.sampleFormat = text == "s16" ? RawFormat::Sample::S16 : RawFormat::Sample::F32;
        } else if (name == "--channels") {
            options.channels = static_cast<int>(ParseNumber(name, value(), 1, kMostChannels));
        } else if (name == "--truth") {
            options.truth = value();
        } else if (name == "--scores") {
            options.scores = value();
        } else if (name == "--device") {
            options.device = value();
        } else if (name == "--seconds") {
            options.seconds = ParseDecimal(name, value(), 0.0, 1e9);
        } else if (name == "--model") {
            options.model = value();
        } else if (name == "--out") {
            options.out = value();
        } else if (name == "--log-level") {
            options.logLevel = static_cast<int>(ParseNumber(name, value(), LogLevel::NoLogs, LogLevel::Detail));
        } else if (name == "--log-file") {
            options.logFile = value();
        } else if (name == "--json") {
            flag(options.json);
        } else if (name == "--quiet" || name == "-q") {
            flag(options.quiet);
        } else if (name == "--help" || name == "-h") {
            flag(options.help);
        } else if (name == "--version") {
            flag(options.version);
        } else if (name == "--no-progress") {
            flag(options.noProgress);
        } else if (name == "--realtime") {
            flag(options.realtime);
        } else {
            Usage("unknown option '" + name + "'");
        }
    }
    // Skipped when help is asked for, so "kwd verify --seconds 5 --help" is not refused over the
    // misplaced option.
    if (!options.command.empty() && !options.help) {
        CheckScopes(options.command, given);
    }
    return options;
}

}  // namespace Kwd
