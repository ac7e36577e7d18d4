/*
 * Turns the adapter's log lines into a sentence about which pack file is at fault. DamagedPack
 * goes through the heard lines in order and stops at the first one it can explain: a file that did
 * not load, an image the engine refused, or a component that would not start on the two
 * engine-wide images. The configuration supplies the link from a role or a quoted name to a path
 * on disk. The matching rests on the exact wording of the adapter's lines, so a change there must
 * be repeated in the tables here.
 */
#include "host/PackDamage.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/HresultNames.h"
#include "host/PackCheck.h"

namespace Kwd {

namespace {

constexpr int32_t kInvalidImage = 5;  // the reference engine's status for an image it refuses

// Searching backwards from position 0 can match only at the very start, so the rest of the line is
// not scanned.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The status kwd's logger appends to a line: " (status 0x00000005)".
std::string StatusOf(const std::string& line, int32_t* status) {
    // The last marker in the line is used, since the status stands at the end. Parsing stops at
    // the closing parenthesis: " (status 0x00000005)" gives 5. A line without the marker sets the
    // status to 0, which cannot be mistaken for kInvalidImage.
    const std::string marker = " (status 0x";
    const size_t at = line.rfind(marker);
    if (at == std::string::npos) {
        *status = 0;
        return "";
    }
    *status = static_cast<int32_t>(std::strtoul(line.c_str() + at + marker.size(), nullptr, 16));
    return EngineStatusName(*status);
}

// The lines that name an image the engine refused, and which of the language's files it is.
struct RefusedImage {
    // Only the beginning of the log line, so that a status after it does not prevent the match.
    const char* line;
    // Must be spelled exactly like a role that LanguageFiles hands out; otherwise Named finds no
    // path.
    const char* role;
};
constexpr RefusedImage kRefusedImages[] = {
    {"[InitializeSession] Failed to set attribute - acoustic model.", "acoustic model"},
    {"[InitializeSession] Failed to set attribute - ZNorm population.", "ZNorm population"},
    {"[VerifyKeyword] Failed to set keyphrase model.", "keyphrase model"},
};

// Components started after both engine-wide images are set: refusing them as invalid means the
// acoustic model and the ZNorm population, each sound, do not belong together.
constexpr const char* kComponentLines[] = {
    "[InitializeSession] Failed to initialize VAD.",
    "[InitializeSession] Failed to initialize KPD.",
};

// The pointer leads into the given vector and is valid only as long as that vector is; null when
// the role is not listed.
const PackFile* FileOfRole(const std::vector<PackFile>& files, const std::string& role) {
    for (const PackFile& file : files) {
        if (file.role == role) {
            return &file;
        }
    }
    return nullptr;
}

// Without a file for the role the text is just "the pack's acoustic model", with no path after it.
std::string Named(const std::vector<PackFile>& files, const std::string& role) {
    const PackFile* file = FileOfRole(files, role);
    return "the pack's " + role + (file != nullptr ? " " + file->path : "");
}

// Takes the file name out from between a fixed beginning and a fixed end. "[LoadFile] Failed to
// load file: en.bin." gives "en.bin": only the final full stop is removed. The name must equal a
// configured one exactly; if it belongs to no file of this language, the result is empty.
std::string LoadFailure(const std::string& line, const std::vector<PackFile>& files) {
    const std::pair<std::string, std::string> forms[] = {
        {"[LoadFile] Failed to load file: ", "."},
        {"[LoadFile] The file: ", "  is empty."},
    };
    for (const auto& [prefix, suffix] : forms) {
        // The length is checked before the end is compared, so that the subtractions here and in
        // substr cannot go below zero.
        if (!StartsWith(line, prefix) || line.size() < prefix.size() + suffix.size() ||
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const std::string name = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
        for (const PackFile& file : files) {
            if (file.name == name) {
                std::error_code error;
                // The disk is asked now, not when the adapter tried to load, so the answer
                // describes the file as it is at this moment.
                if (!std::filesystem::exists(file.path, error)) {
                    return "the pack's " + file.role + " " + file.path + " is missing";
                }
                return "the pack's " + file.role + " " + file.path + " is damaged: " +
                       (suffix == "." ? "the adapter cannot load it (not a regular file, larger than 64 MiB, or not "
                                        "as long as its header declares)"
                                      : "it is empty");
            }
        }
    }
    return "";
}

}  // namespace

std::string DamagedPack(const ConsoleLogger& logger, const std::string& configurationPath, uint16_t language) {
    const std::vector<PackFile> files = LanguageFiles(configurationPath, language);
    // All three checks are made on one line before the next is read, so the earliest telling line
    // wins, whatever its kind.
    for (const std::string& line : logger.Heard()) {
        if (std::string loading = LoadFailure(line, files); !loading.empty()) {
            return loading;
        }
        int32_t status = 0;
        for (const RefusedImage& refused : kRefusedImages) {
            if (StartsWith(line, refused.line)) {
                return Named(files, refused.role) + " is damaged: the engine refused it with status " +
                       StatusOf(line, &status);
            }
        }
        for (const char* component : kComponentLines) {
            if (StartsWith(line, component)) {
                const std::string name = StatusOf(line, &status);
                // Other statuses say nothing about the images, so the search goes on with the
                // later lines.
                if (status == kInvalidImage) {
                    return "the pack is damaged: " + Named(files, "acoustic model") + " and " +
                           Named(files, "ZNorm population") + " do not agree (the engine refused them with status " +
                           name + ")";
                }
            }
        }
    }
    return "";
}

// Returns the whole line, status included. The prefix also covers the acoustic model, ZNorm and
// component lines that DamagedPack reads, so a caller that wants to tell the cases apart has to
// ask DamagedPack first.
std::string FailedSession(const ConsoleLogger& logger) {
    for (const std::string& line : logger.Heard()) {
        if (StartsWith(line, "[InitializeSession] Failed")) {
            return line;
        }
    }
    return "";
}

std::string PredefinedModelName(const std::string& configurationPath, uint16_t language) {
    // The temporary list lives until the call to Named is complete, and Named returns a string of
    // its own.
    return Named(LanguageFiles(configurationPath, language), "predefined model");
}

}  // namespace Kwd
