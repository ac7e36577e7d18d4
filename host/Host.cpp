/*
 * Sets up one adapter over a configuration and makes sure that it offers the language in use. The
 * constructor for command line options finds and checks the configuration file, enters its folder,
 * creates the adapter and only then settles the language, because that choice may depend on what
 * the adapter offers. The constructor for embedding takes its values as given and shares the last
 * steps, CreateAdapter and CheckLanguage. Failures are thrown as KwdError with an exit code that
 * tells usage, input and adapter errors apart.
 */
#include "host/Host.h"

#include <mfapi.h>
#include <mfidl.h>
#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/HresultNames.h"
#include "host/KwdError.h"
#include "host/Languages.h"
#include "host/Locations.h"
#include "host/ModelFile.h"
#include "host/PackCheck.h"

namespace Kwd {

namespace {

// Builds text such as "1031 de-DE, 1033 en-US" for the error in CheckLanguage. A tag equal to the
// number itself means that the language has no tag, so the number is not written twice.
std::string LanguageList(const std::vector<uint16_t>& languages) {
    std::string list;
    for (const uint16_t language : languages) {
        list += (list.empty() ? "" : ", ") + std::to_string(language);
        if (LanguageTag(language) != std::to_string(language)) {
            list += " " + LanguageTag(language);
        }
    }
    return list.empty() ? "none" : list;
}

// "1031 (de-DE)", or the number alone for a language without a tag here.
std::string Named(uint16_t language) {
    const std::string tag = LanguageTag(language);
    return std::to_string(language) + (tag != std::to_string(language) ? " (" + tag + ")" : "");
}

// An attribute that is missing or of another type reads as 0, so a format the adapter describes
// only in part does not stop the run.
uint32_t ReadUint32(IMFMediaType* type, const GUID& key) {
    UINT32 value = 0;
    return SUCCEEDED(type->GetUINT32(key, &value)) ? value : 0;
}

}  // namespace

namespace {

// A pack folder's configuration: <folder>/<folder name>.xml, else configuration.xml in it.
std::optional<std::filesystem::path> ConfigurationOfPack(const std::filesystem::path& folder) {
    // With the error code passed, a path that cannot be examined counts as no file instead of
    // throwing, and the next candidate is tried.
    std::error_code error;
    for (const std::filesystem::path& candidate :
         {folder / (folder.filename().string() + ".xml"), folder / kDefaultConfiguration}) {
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

// Looks at --config first, then --pack, then the default configuration. A path from --config is
// returned unchecked; the Host constructor tests that the file exists and opens.
std::string ResolveConfiguration(const Options& options) {
    if (!options.config.empty() && !options.pack.empty()) {
        throw KwdError(ExitUsage, "give --config or --pack, not both");
    }
    if (!options.config.empty()) {
        return options.config;
    }
    const auto packs = FindPacksFolder();
    if (!options.pack.empty()) {
        std::error_code error;
        // A folder when it is one (or looks like a path); otherwise the name of an installed pack.
        const bool isPath = options.pack.find('/') != std::string::npos ||
                            options.pack.find('\\') != std::string::npos ||
                            std::filesystem::is_directory(options.pack, error);
        // A bare name such as de-DE is looked up in the packs folder, unless the current folder
        // has a directory of that name, which then wins. Without a packs folder the name is tried
        // against the current folder.
        const std::filesystem::path folder =
            isPath ? std::filesystem::path(Absolute(options.pack))
                   : (packs ? *packs / options.pack : std::filesystem::path(options.pack));
        if (const auto found = ConfigurationOfPack(folder)) {
            return found->string();
        }
        throw KwdError(ExitBadInput, "no pack '" + options.pack + "': " + folder.string() + " holds no " +
                                         folder.filename().string() + ".xml or " + kDefaultConfiguration);
    }
    if (!packs) {
        throw KwdError(ExitBadInput, std::string("the default configuration packs/") + kDefaultConfiguration +
                                         " was not found; name one with --config or --pack");
    }
    return (*packs / kDefaultConfiguration).string();
}

namespace {

// Without --lang the model's language holds (arm, detect, listen arm a model enrolled for it);
// a --lang that disagrees with it is refused rather than arming the model for another language.
std::optional<uint16_t> LanguageOfModel(const Options& options) {
    // For other commands the model does not decide the language, so they get no value here and no
    // conflict is raised.
    if (options.model.empty() ||
        (options.command != "arm" && options.command != "detect" && options.command != "listen")) {
        return std::nullopt;
    }
    const std::optional<uint16_t> enrolled = ReadModelLanguage(options.model);
    if (enrolled && options.langGiven && *enrolled != options.lang) {
        throw KwdError(ExitUsage, "--lang " + Named(options.lang) + " disagrees with " + options.model +
                                      ", which was enrolled for " + Named(*enrolled) + " (" +
                                      ModelLanguagePath(options.model) + "); leave --lang out");
    }
    return enrolled;
}

}  // namespace

// The log file's path is made absolute while the logger is built, before the folder change below
// could give a relative path another meaning. The model's language is read first, so a conflict
// with --lang ends the run before any adapter is loaded.
Host::Host(const Options& options) : language(options.lang), logger(options.logLevel, Absolute(options.logFile)) {
    const std::optional<uint16_t> modelLanguage = LanguageOfModel(options);
    configurationPath = ResolveConfiguration(options);
    std::error_code error;
    if (!std::filesystem::is_regular_file(configurationPath, error)) {
        throw KwdError(ExitBadInput, "no such configuration file: " + configurationPath);
    }
    // Opens the file once just to tell an unreadable file from a missing one; the temporary stream
    // closes it again at once.
    if (!std::ifstream(configurationPath)) {
        throw KwdError(ExitBadInput, "cannot read the configuration file " + configurationPath);
    }
    // A configuration's relative paths are relative to its own folder, wherever kwd was started;
    // every path from the command line was made absolute before this.
    const std::filesystem::path folder = std::filesystem::path(configurationPath).parent_path();
    // The parent is empty for a bare file name, which already lies in the current folder. The
    // change holds for the whole process, not just for this object.
    if (!folder.empty()) {
        std::filesystem::current_path(folder, error);
        if (error) {
            throw KwdError(ExitBadInput,
                           "cannot enter the configuration's folder " + folder.string() + ": " + error.message());
        }
    }

    CreateAdapter(AdapterLibraryPath(AdapterLibrary::FileName()).string());
    // Has to follow CreateAdapter, which fills the capabilities. A model's language comes first;
    // without one, a configuration offering only 1031 selects 1031, while one offering 1031 and
    // 1033 falls back to options.lang.
    if (!options.langGiven) {
        // A pack of one language (--pack de-DE) speaks that one.
        language = modelLanguage                        ? *modelLanguage
                   : capabilities.languages.size() == 1 ? capabilities.languages.front()
                                                        : options.lang;
    }
    CheckLanguage();
}

Host::Host(const std::string& configurationPath, uint16_t language, std::optional<int> logLevel,
           const std::string& adapterLibraryPath, ConsoleLogger::Sink lines)
    : configurationPath(configurationPath), language(language), logger(logLevel, "") {
    // Set before the adapter is created, so that lines logged while it loads already reach the
    // caller's sink.
    logger.SetSink(std::move(lines));
    CreateAdapter(adapterLibraryPath);
    CheckLanguage();
}

// The adapter receives the address of this object's logger, so the logger must stay in place for
// as long as the adapter lives. Host cannot be copied, which keeps that address valid.
void Host::CreateAdapter(const std::string& adapterLibraryPath) {
    library = std::make_unique<AdapterLibrary>(adapterLibraryPath);
    adapter = library->Create(&logger, configurationPath, std::string("kwd ") + kVersion, kPatternType);
    capabilities = QueryCapabilities();
}

// Useful only once the capabilities are filled and the language is final, so both constructors
// call it last.
void Host::CheckLanguage() const {
    if (std::find(capabilities.languages.begin(), capabilities.languages.end(), language) ==
        capabilities.languages.end()) {
        throw KwdError(ExitUsage, "language " + Named(language) + " is not configured in " + configurationPath +
                                      " (configured: " + LanguageList(capabilities.languages) + ")");
    }
}

// Members are destroyed in reverse order of declaration: the adapter first, then the library it
// came from, then the logger it was given. Reordering them in the class would break this.
Host::~Host() = default;

// Asks the adapter what it offers and copies the answer into plain values. The two arrays and the
// media type belong to the caller, so they are released here, before the failure checks that may
// throw.
Capabilities Host::QueryCapabilities() {
    BOOL supportsUserModels = FALSE;
    int32_t* keywords = nullptr;
    uint32_t keywordCount = 0;
    uint16_t* languages = nullptr;
    uint32_t languageCount = 0;
    IMFMediaType* mediaType = nullptr;
    const HRESULT result =
        adapter->GetCapabilities(&supportsUserModels, &keywords, &keywordCount, &languages, &languageCount, &mediaType);
    Capabilities offered;
    if (SUCCEEDED(result)) {
        offered.supportsUserModels = supportsUserModels != FALSE;
        // A null array is taken as empty whatever its count says, so no element is read through a
        // null pointer.
        offered.keywords.assign(keywords, keywords + (keywords != nullptr ? keywordCount : 0));
        offered.languages.assign(languages, languages + (languages != nullptr ? languageCount : 0));
    }
    // CoTaskMemFree accepts null, so this also holds when the call failed and set nothing.
    CoTaskMemFree(keywords);
    CoTaskMemFree(languages);
    if (mediaType != nullptr) {
        GUID subtype{};
        if (SUCCEEDED(mediaType->GetGUID(MF_MT_SUBTYPE, &subtype))) {
            offered.subtype = IsEqualGUID(subtype, MFAudioFormat_PCM)     ? "PCM"
                              : IsEqualGUID(subtype, MFAudioFormat_Float) ? "float"
                                                                          : "other";
        }
        offered.channels = ReadUint32(mediaType, MF_MT_AUDIO_NUM_CHANNELS);
        offered.samplesPerSecond = ReadUint32(mediaType, MF_MT_AUDIO_SAMPLES_PER_SECOND);
        offered.bitsPerSample = ReadUint32(mediaType, MF_MT_AUDIO_BITS_PER_SAMPLE);
        offered.blockAlignment = ReadUint32(mediaType, MF_MT_AUDIO_BLOCK_ALIGNMENT);
        offered.averageBytesPerSecond = ReadUint32(mediaType, MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
        mediaType->Release();
    }
    // Tested before the general failure check, which would also catch E_FAIL: a configuration that
    // does not load is reported as bad input, other failures as adapter errors.
    if (result == E_FAIL) {
        // The one failure GetCapabilities has without a null argument: the configuration did not load.
        // The adapter's first failure line names the step; the file is named here when one is unreadable.
        const std::string why = logger.FirstFailure();
        const std::string file = FirstUnreadableFile(configurationPath);
        throw KwdError(ExitBadInput, "the configuration " + configurationPath + " could not be loaded" +
                                         (why.empty() ? " (run with --log-level 2 to see why)" : ": " + why) +
                                         (file.empty() ? "" : " (cannot read " + file + ")"));
    }
    if (FAILED(result)) {
        throw KwdError(ExitAdapter, "GetCapabilities failed: " + HresultName(result));
    }
    return offered;
}

}  // namespace Kwd
