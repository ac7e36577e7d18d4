// Speed of the speech embedding's network, random weights of the package's sizes: one embedding
// from 76 mel frames, and one step of a stream (8 new frames, 80 ms, to the next embedding), with
// the heap each takes while embedding (0: every buffer was allocated with it). Arg 0: the
// products' baseline build, 1: AVX2 with FMA, 2: AVX-512 (skipped where the processor lacks it).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "embedding/EmbeddingStream.h"
#include "EmbeddingTestModels.h"
#include "kernels/Kernels.h"
#include "SpeechEmbedding.h"

namespace {

using namespace Kwov;

// Runs the products on the path the benchmark's argument names, and restores the chosen one after.
class KernelPathFor {
public:
    explicit KernelPathFor(benchmark::State& state) {
        const auto path = KernelPath(state.range(0));
        if (!UseKernelPath(path)) state.SkipWithError("the processor lacks the instructions");
        state.SetLabel(KernelPathName(path));
    }
    ~KernelPathFor() { UseKernelPath(chosen_); }

private:
    KernelPath chosen_ = ActiveKernelPath();
};

void BM_SpeechEmbedding(benchmark::State& state) {
    const KernelPathFor path(state);
    const EmbeddingModel model = Fixtures::RandomEmbeddingModel(1);
    SpeechEmbedding embedding(model);
    std::vector<float> mel(size_t(model.inputFrames) * model.melBands);
    std::mt19937 rng(2);
    std::normal_distribution<float> d(3.0f, 2.0f);
    for (auto& v : mel) v = d(rng);
    std::vector<float> out(kSpeechEmbeddingDims);
    embedding.Embed(mel.data(), out.data());
    const size_t before = Bench::LiveBytes();
    Bench::ResetPeak();
    for (auto _ : state) {
        embedding.Embed(mel.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["heap_bytes_while_embedding"] = double(Bench::PeakBytes() - before);
}
BENCHMARK(BM_SpeechEmbedding)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_EmbeddingStreamStep(benchmark::State& state) {
    const KernelPathFor path(state);
    const EmbeddingModel model = Fixtures::RandomEmbeddingModel(1);
    EmbeddingStream stream(model);
    std::vector<float> mel(size_t(model.inputFrames + model.step) * model.melBands);
    std::mt19937 rng(2);
    std::normal_distribution<float> d(3.0f, 2.0f);
    for (auto& v : mel) v = d(rng);
    std::vector<float> out(kSpeechEmbeddingDims);
    // The same frames over and over: the cost of a step does not depend on their values.
    const uint32_t frames = uint32_t(mel.size() / model.melBands);
    uint32_t next = 0;
    auto push = [&] {
        const bool done = stream.Push(mel.data() + size_t(next) * model.melBands, out.data());
        next = (next + 1) % frames;
        return done;
    };
    for (uint32_t f = 0; f < model.inputFrames; ++f) push();
    const size_t before = Bench::LiveBytes();
    Bench::ResetPeak();
    for (auto _ : state) {
        while (!push()) {
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["heap_bytes_while_embedding"] = double(Bench::PeakBytes() - before);
}
BENCHMARK(BM_EmbeddingStreamStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
