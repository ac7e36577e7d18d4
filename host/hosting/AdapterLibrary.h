#pragma once

// The adapter library, loaded at run time by file name as a real host loads it. Only the
// exported factory and deleter are looked up; everything else goes through the interface.

#include <memory>
#include <string>

#include "KeywordDetectorAdapter.h"

namespace Kwd {

class AdapterLibrary {
public:
    // Loads the library; throws KwdError(ExitEnvironment) when it or its exports are missing.
    explicit AdapterLibrary(const std::string& path);
    ~AdapterLibrary();
    AdapterLibrary(const AdapterLibrary&) = delete;
    AdapterLibrary& operator=(const AdapterLibrary&) = delete;

    // Releases an adapter through the library's own deleter.
    struct Deleter {
        const AdapterLibrary* library = nullptr;
        void operator()(KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl* adapter) const;
    };
    using Adapter = std::unique_ptr<KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl, Deleter>;

    Adapter Create(IKovraKeywordDetectorLogger* logger, const std::string& configurationPath,
                   const std::string& version, GUID patternType) const;

    // The library's file name beside the executable: KovraVoVorImplMultiPA.dll or libKovraVoVorImplMultiPA.so.
    static const char* FileName();

private:
    void* FindExport(const char* name) const;

    std::string path;
    void* handle = nullptr;
    void* factory = nullptr;
    void* deleter = nullptr;
};

}  // namespace Kwd
