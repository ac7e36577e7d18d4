#include "host/hosting/AdapterLibrary.h"

#include <new>

#include "host/base/KwdError.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Kwd {

namespace {

using KeywordDetectorAdapterImplementation::AdapterCustomDeleter;
using KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl;

// The exports, by their mangled names (g++ and mingw-w64 g++ share the Itanium C++ ABI; only the
// GUID differs, which mingw declares as struct _GUID). Read off with `nm -D` / `objdump -p`.
// KeywordDetectorAdapterImplementation::CreateKeywordDetectorAdapterImpl(
//     IKovraKeywordDetectorLogger*, std::string const&, std::string const&, GUID)
#if defined(_WIN32)
constexpr const char* kFactorySymbol =
    "_ZN36KeywordDetectorAdapterImplementation32CreateKeywordDetectorAdapterImplEP27IKovraKeywordDetectorLoggerRKNSt7"
    "__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES9_5_GUID";
#else
constexpr const char* kFactorySymbol =
    "_ZN36KeywordDetectorAdapterImplementation32CreateKeywordDetectorAdapterImplEP27IKovraKeywordDetectorLoggerRKNSt7"
    "__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES9_4GUID";
#endif
// KeywordDetectorAdapterImplementation::AdapterCustomDeleter::operator()(void*) const
constexpr const char* kDeleterSymbol = "_ZNK36KeywordDetectorAdapterImplementation20AdapterCustomDeleterclEPv";

using Factory = std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> (*)(
    IKovraKeywordDetectorLogger*, const std::string&, const std::string&, GUID);
// A const member function taking void*: under the Itanium ABI, a function whose first argument is `this`.
using DeleterCall = void (*)(const AdapterCustomDeleter*, void*);

std::string LastLoadError() {
#if defined(_WIN32)
    return "error " + std::to_string(GetLastError());
#else
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
#endif
}

}  // namespace

const char* AdapterLibrary::FileName() {
#if defined(_WIN32)
    return "KovraVoVorImplMultiPA.dll";
#else
    return "libKovraVoVorImplMultiPA.so";
#endif
}

AdapterLibrary::AdapterLibrary(const std::string& path) : path(path) {
#if defined(_WIN32)
    handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle == nullptr) {
        throw KwdError(ExitEnvironment, "cannot load the adapter library " + path + ": " + LastLoadError());
    }
    factory = FindExport(kFactorySymbol);
    deleter = FindExport(kDeleterSymbol);
}

AdapterLibrary::~AdapterLibrary() {
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

void* AdapterLibrary::FindExport(const char* name) const {
#if defined(_WIN32)
    void* symbol = reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
#else
    void* symbol = dlsym(handle, name);
#endif
    if (symbol == nullptr) {
        throw KwdError(ExitEnvironment, "the adapter library " + path + " does not export " + name);
    }
    return symbol;
}

AdapterLibrary::Adapter AdapterLibrary::Create(IKovraKeywordDetectorLogger* logger,
                                               const std::string& configurationPath, const std::string& version,
                                               GUID patternType) const {
    using Returned = std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter>;
    const Factory create = reinterpret_cast<Factory>(factory);
    // The library's unique pointer is never destroyed here: its deleter lives in the library and
    // is reached only through the looked-up export. Once released it owns nothing anyway.
    alignas(Returned) unsigned char storage[sizeof(Returned)];
    Returned* returned = new (storage) Returned(create(logger, configurationPath, version, patternType));
    return Adapter(returned->release(), Deleter{this});
}

void AdapterLibrary::Deleter::operator()(IKovraKeywordDetectorAdapterImpl* adapter) const {
    if (adapter == nullptr || library == nullptr) {
        return;
    }
    const AdapterCustomDeleter self{};
    reinterpret_cast<DeleterCall>(library->deleter)(&self, adapter);
}

}  // namespace Kwd
