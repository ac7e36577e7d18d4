// The adapter's own work, with an engine that does nothing (NullEngine.cpp), each figure beside a
// baseline measured in the same run: feeding and conversion against a memcpy of the audio,
// arming against a memcpy of the model, detection parsing against a memcpy of the block,
// configuration loading against reading the file, a predefined-model cache hit against a miss.

#include <cstdio>

#include "BenchSupport.h"
#include "KeywordDetectorAdapter.h"
#include "engine/KovraWovSDK.h"
#include "formats/DetectionResult.h"
#include "formats/EngineSample.h"

namespace {

using namespace KovraBench;
using namespace KeywordDetectorAdapterImplementation;

const std::vector<float>& Verification() {
    static const std::vector<float> samples = ReadWav(SourceDir() / "tools/samples/en-US/verify.wav");
    return samples;
}

// VerifyUserKeyword's engine work without the adapter's file reading: the wrapper feeds the
// recording to the engine, which does nothing.
void BM_FeedingPath(benchmark::State& state) {
    SilentLogger logger;
    EnrollmentParameters parameters;
    std::string constraints;
    auto wrapper = CreateWovWrapper(&parameters, {256, 256, 0}, &logger, 0, constraints);
    const MediaBufferPtr recording = Recording(Verification());
    const size_t bytes = Verification().size() * sizeof(float);
    std::vector<uint8_t> copy(bytes);
    MeasureAgainst(
        state, "memcpy", 1,
        [&] {
            bool detected = false;
            wrapper->VerifyKeyword(recording.get(), 0, &detected);
            benchmark::DoNotOptimize(detected);
        },
        [&] { CopyBytes(copy, Verification().data(), bytes); });
    state.counters["audio_s"] = double(Verification().size()) / 16000.0;
}
BENCHMARK(BM_FeedingPath)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SampleConversion(benchmark::State& state) {
    const std::vector<float>& samples = Verification();
    const size_t bytes = samples.size() * sizeof(float);
    std::vector<int16_t> converted(samples.size());
    std::vector<uint8_t> copy(bytes);
    MeasureAgainst(
        state, "memcpy", 4,
        [&] {
            KovraFormats::FloatBytesToEngineSamples(reinterpret_cast<const uint8_t*>(samples.data()), samples.size(),
                                                    converted.data());
            benchmark::DoNotOptimize(converted.data());
            benchmark::ClobberMemory();
        },
        [&] { CopyBytes(copy, samples.data(), bytes); });
}
BENCHMARK(BM_SampleConversion)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ArmAgainstModelCopy(benchmark::State& state, IStream* stream, size_t modelBytes) {
    SilentLogger logger;
    const Configuration configuration(1);
    const AdapterPtr adapter = Adapter(configuration, logger);
    const KeywordSelector selector{1, kEnglish};
    std::vector<uint8_t> copy(modelBytes);
    const std::vector<uint8_t> model(modelBytes, 7);
    MeasureAgainst(
        state, "memcpy", 1,
        [&] {
            SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
            if (adapter->BuildArmingPatternData(stream, &selector, 1, &pattern) != S_OK)
                state.SkipWithError("arming failed");
            CoTaskMemFree(pattern);
        },
        [&] { CopyBytes(copy, model.data(), modelBytes); });
    state.counters["model_bytes"] = double(modelBytes);
}

void BM_ArmingPredefinedModel(benchmark::State& state) {
    const size_t bytes = ReadFileBytes(Packs() / "en-US/en-US-fwblob.bin").size();
    const StreamPtr empty = MemoryStream({});
    ArmAgainstModelCopy(state, empty.get(), bytes);
}
BENCHMARK(BM_ArmingPredefinedModel)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A stored user model is a package like the fwBlob; its bytes serve as one here.
void BM_ArmingUserModel(benchmark::State& state) {
    const std::vector<uint8_t> model = ReadFileBytes(Packs() / "en-US/en-US-fwblob.bin");
    const StreamPtr stream = MemoryStream(model);
    ArmAgainstModelCopy(state, stream.get(), model.size());
}
BENCHMARK(BM_ArmingUserModel)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Arming one language again (the cache holds its model) against alternating two languages
// (every arming reads the other's fwBlob file).
void BM_PredefinedModelCacheHit(benchmark::State& state) {
    SilentLogger logger;
    const Configuration configuration(2);
    const AdapterPtr adapter = Adapter(configuration, logger);
    const KeywordSelector english{1, kEnglish}, german{1, kGerman};
    const StreamPtr empty = MemoryStream({});
    const auto arm = [&](const KeywordSelector& selector) {
        SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
        if (adapter->BuildArmingPatternData(empty.get(), &selector, 1, &pattern) != S_OK)
            state.SkipWithError("arming failed");
        CoTaskMemFree(pattern);
    };
    bool toGerman = false;
    MeasureAgainst(
        state, "miss", 2, [&] { arm(english); },
        [&] {
            toGerman = !toGerman;
            arm(toGerman ? german : english);
        });
}
BENCHMARK(BM_PredefinedModelCacheHit)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DetectionParsing(benchmark::State& state) {
    SilentLogger logger;
    const Configuration configuration(1);
    const AdapterPtr adapter = Adapter(configuration, logger);
    const KeywordSelector selector{1, kEnglish};
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    const StreamPtr empty = MemoryStream({});
    if (adapter->BuildArmingPatternData(empty.get(), &selector, 1, &pattern) != S_OK)
        state.SkipWithError("arming failed");
    CoTaskMemFree(pattern);
    alignas(8) uint8_t block[KovraFormats::kResultBlockSize] = {};
    KovraFormats::WriteResultBlock(block, {KovraFormats::kResultBlockSize, kPattern, 16000, 24000, 1, 900});
    std::vector<uint8_t> copy(sizeof block);
    MeasureAgainst(
        state, "memcpy", 1000,
        [&] {
            int32_t keyword = 0;
            uint16_t language = 0;
            BOOL user = FALSE;
            uint64_t start = 0, end = 0;
            adapter->ParseDetectionResultData(empty.get(), reinterpret_cast<SOUNDDETECTOR_PATTERNHEADER*>(block),
                                              &keyword, &language, &user, &start, &end);
            benchmark::DoNotOptimize(end);
        },
        [&] { CopyBytes(copy, block, sizeof block); });
}
BENCHMARK(BM_DetectionParsing)->UseManualTime()->Unit(benchmark::kNanosecond);

// Creating an adapter (the XML, every threshold file, the constraints line) against reading
// the configuration file's bytes.
void BM_ConfigurationLoading(benchmark::State& state) {
    SilentLogger logger;
    const Configuration configuration(int(state.range(0)));
    MeasureAgainst(
        state, "file_read", 1,
        [&] {
            AdapterPtr adapter = Adapter(configuration, logger);
            benchmark::DoNotOptimize(adapter.get());
        },
        [&] { benchmark::DoNotOptimize(ReadFileBytes(configuration.path)); });
}
BENCHMARK(BM_ConfigurationLoading)->Arg(1)->Arg(16)->Arg(128)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The null engine answers any session; the reference engine would refuse an unknown one.
bool TheNullEngineIsLoaded() {
    int32_t frame = 0;
    uint32_t count = 1;
    return KWoVGetIntOutput(12345, KovraWovSdk::OutputFrameSize, &frame, &count) == 0 && frame == 160;
}

}  // namespace

int main(int argc, char** argv) {
    if (!TheNullEngineIsLoaded()) {
        std::fprintf(stderr, "kovra_adapter_bench: the reference engine was loaded instead of the null engine\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
