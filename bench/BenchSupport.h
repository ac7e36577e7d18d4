#pragma once

// What the benchmarks share: a work measured beside its baseline in the same run, the shipped
// files, recordings as a host hands them over, and a logger that drops every line.

#include <benchmark/benchmark.h>

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "IKovraKeywordDetectorLogger.h"
#include "KeywordDetectorAdapter.h"
#include "tests/support/SilentLogger.h"

namespace KovraBench {

// Runs `work` and `baseline` in turn, `repeat` times each per iteration, and reports the work's
// time (of `repeat` calls; counter "per_call_s" for one) with its ratio to the baseline's
// (counter "x_<baselineName>"): both are timed side by side, so the ratio holds on a loaded
// machine where the absolute times do not.
template <class Work, class Baseline>
void MeasureAgainst(benchmark::State& state, const std::string& baselineName, int repeat, Work work,
                    Baseline baseline) {
    using Clock = std::chrono::steady_clock;
    double workSeconds = 0.0, baselineSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < repeat; ++i) work();
        const auto t1 = Clock::now();
        for (int i = 0; i < repeat; ++i) baseline();
        const auto t2 = Clock::now();
        const double w = std::chrono::duration<double>(t1 - t0).count();
        workSeconds += w;
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(w);
    }
    state.counters["x_" + baselineName] = baselineSeconds > 0.0 ? workSeconds / baselineSeconds : 0.0;
    state.counters["per_call_s"] = workSeconds / (double(state.iterations()) * repeat);
}

// A memcpy the optimiser cannot drop.
inline void CopyBytes(std::vector<uint8_t>& to, const void* from, size_t bytes) {
    std::memcpy(to.data(), from, bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
}

std::filesystem::path SourceDir();
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
// Mono float samples of a 16 kHz WAV file.
std::vector<float> ReadWav(const std::filesystem::path& path);

struct ReleaseUnknown {
    void operator()(IUnknown* object) const {
        if (object != nullptr) object->Release();
    }
};
using MediaBufferPtr = std::unique_ptr<IMFMediaBuffer, ReleaseUnknown>;
using StreamPtr = std::unique_ptr<IStream, ReleaseUnknown>;

MediaBufferPtr Recording(const std::vector<float>& samples);
StreamPtr MemoryStream(const std::vector<uint8_t>& content);

constexpr GUID kPattern = {0x6c1f2e40, 0x51a7, 0x4b9e, {0x93, 0x0d, 0x2b, 0x7e, 0x44, 0x18, 0xa5, 0xc6}};
constexpr uint16_t kEnglish = 1033;
constexpr uint16_t kGerman = 1031;

inline std::filesystem::path Packs() { return SourceDir() / "packs"; }

// A configuration of `count` languages in a temporary folder, naming the shipped packs by
// absolute path: the first is US English, the second (if any) German, the rest copies of US English.
class Configuration {
public:
    explicit Configuration(int count);
    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;
    const std::filesystem::path path;
};

using AdapterPtr = std::unique_ptr<KeywordDetectorAdapterImplementation::IKovraKeywordDetectorAdapterImpl,
                                   KeywordDetectorAdapterImplementation::AdapterCustomDeleter>;
AdapterPtr Adapter(const Configuration& configuration, IKovraKeywordDetectorLogger& logger);

using ::SilentLogger;

}  // namespace KovraBench
