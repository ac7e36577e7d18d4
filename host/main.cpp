// kwd: a command-line host of the keyword detector adapter, with a simulated hardware detector.

#include <mfapi.h>
#include <objbase.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <exception>
#include <filesystem>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include "platform/RegistryExportFile.h"
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host/cli/CommandLine.h"
#include "host/commands/Commands.h"
#include "host/hosting/Host.h"
#include "host/output/Json.h"
#include "host/base/KwdError.h"
#include "host/files/Locations.h"
#include "host/output/Output.h"
#include "host/cli/Usage.h"

namespace {

using namespace Kwd;

// A command reads, decodes and drops models and recordings of a megabyte or more, one after
// another. glibc maps each block that large on its own and unmaps it when freed, so the next
// one is faulted in page by page anew (half a fresh verify's time went to the kernel): blocks up
// to the largest recording come from the heap instead, which keeps what is freed for the next.
void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 8 << 20);
#endif
}

// The Linux platform layer reads its registry from the file KOVRA_REGISTRY_FILE names, when the
// adapter first asks, which is after kwd has entered the configuration's folder: a relative name
// is made absolute first. The layer would only note on its own that it cannot use the file and go
// on without the settings; a file named but unreadable, or with lines it cannot read, is kwd's
// bad input.
void CheckRegistryFile() {
#if !defined(_WIN32)
    const char* named = std::getenv("KOVRA_REGISTRY_FILE");
    if (named == nullptr || *named == '\0') {
        return;
    }
    const std::string path = Absolute(named);
    const std::string what = std::string("the registry file ") + named + " (named by KOVRA_REGISTRY_FILE)";
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw KwdError(ExitBadInput, what + " is a folder");
    }
    if (!std::ifstream(path)) {
        throw KwdError(ExitBadInput, "cannot read " + what + ": " + std::strerror(errno));
    }
    std::ostringstream ignored;
    const Platform::RegistryExport read = Platform::ReadRegistryExportFile(path, ignored);
    if (!read.problems.empty()) {
        throw KwdError(ExitBadInput, what + ", line " + std::to_string(read.problems.front().line) + ": " +
                                         read.problems.front().reason);
    }
    setenv("KOVRA_REGISTRY_FILE", path.c_str(), 1);
#endif
}

int Dispatch(Options& options) {
    if (options.version) {
        std::printf("kwd %s\n", kVersion);
        return ExitSuccess;
    }
    if (options.help || options.command.empty()) {
        // "kwd help detect" is "kwd detect --help".
        const std::string topic =
            options.command.empty() && options.files.size() == 1 ? options.files[0] : options.command;
        const std::string specific = CommandHelp(topic);
        const std::string help = specific.empty() ? ToolHelp() : specific;
        std::fputs(help.c_str(), options.help ? stdout : stderr);
        return options.help ? ExitSuccess : ExitUsage;
    }
    CheckRegistryFile();
    // kwd enters the configuration's folder; paths given here stay where they were meant.
    for (std::string* path :
         {&options.config, &options.model, &options.out, &options.logFile, &options.truth, &options.scores}) {
        *path = Absolute(*path);
    }
    for (std::string& file : options.files) {
        file = Absolute(file);
    }
    if (options.command == "capabilities") {
        return RunCapabilities(options);
    }
    if (options.command == "verify") {
        return RunVerify(options);
    }
    if (options.command == "enroll") {
        return RunEnroll(options);
    }
    if (options.command == "arm") {
        return RunArm(options);
    }
    if (options.command == "detect") {
        return RunDetect(options);
    }
    if (options.command == "listen") {
        return RunListen(options);
    }
    if (options.command == "record") {
        return RunRecord(options);
    }
    if (options.command == "devices") {
        return RunDevices(options);
    }
    return RunDemo(options);
}

void Report(const Options& options, int code, const std::string& message) {
    std::fprintf(stderr, "kwd: %s\n", message.c_str());
    if (options.json && !StandardOutputFailed()) {
        const Json json = {{"command", options.command}, {"error", message}, {"exitCode", code}};
        std::printf("%s\n", Dump(json).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    Options options;
    try {
        options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const KwdError& error) {
        std::fprintf(stderr, "kwd: %s\n", error.what());
        return error.exitCode;
    }
    if (options.quiet) {
        // Nothing on standard output; failures still reach standard error, and the exit code says it all.
#if defined(_WIN32)
        std::freopen("NUL", "w", stdout);
#else
        std::freopen("/dev/null", "w", stdout);
#endif
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MFStartup(MF_VERSION, MFSTARTUP_LITE);
    int code = ExitSuccess;
    try {
        code = Dispatch(options);
    } catch (const KwdError& error) {
        code = error.exitCode;
        Report(options, code, error.what());
    } catch (const std::exception& error) {
        code = ExitAdapter;
        Report(options, code, std::string("unexpected failure: ") + error.what());
    }
    // Whatever was printed must have reached standard output: a full disk is a failure too.
    if (const std::string failure = FinishStandardOutput(); !failure.empty()) {
        std::fprintf(stderr, "kwd: %s\n", failure.c_str());
        code = ExitBadInput;
    }
    MFShutdown();
    CoUninitialize();
    return code;
}
