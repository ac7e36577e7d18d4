// Speed of the speech embedding's network, random weights of the package's sizes: one embedding
// from 76 mel frames (one every 8 frames, 80 ms, when run on a stream), and the heap it takes
// while embedding (0: every buffer was allocated with it).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "EmbeddingTestModels.h"
#include "SpeechEmbedding.h"

namespace {

using namespace Kwov;

void BM_SpeechEmbedding(benchmark::State& state) {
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
BENCHMARK(BM_SpeechEmbedding)->Unit(benchmark::kMillisecond);

}  // namespace
