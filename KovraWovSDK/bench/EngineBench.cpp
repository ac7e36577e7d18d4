// Speed and memory of the engine through its C functions, with random weights of the real
// network's size and a ZNorm population the size of the shipped one (40 segments of 1.2 s).
// Goals: at least 500x faster than real time on one core; a session under 2 MiB beyond models.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "EmbeddingTestModels.h"
#include "KovraWovSDK.h"
#include "images/Models.h"
#include "TestModels.h"

namespace {

using namespace Kwov;

struct Images {
    std::vector<uint8_t> acoustic = SerializeAcousticModel(Fixtures::RandomAcoustic(1));
    std::vector<uint8_t> znorm = SerializeZNormPopulation(Fixtures::RandomZNorm(2, true, 40, 120), 1);
    std::vector<uint8_t> znormOther = SerializeZNormPopulation(Fixtures::RandomZNorm(3, true, 40, 120), 1);
    // Whose user models know their speaker.
    std::vector<uint8_t> znormSpeaker = WithSpeaker(znorm);
    std::vector<uint8_t> keyphrase = SerializeKeyphraseModel(Fixtures::RandomKeyphrase(4));
    // With a second stage of the package's sizes whose gate is always open: the stage's cost
    // while it runs, which it does only while the detector's score nears the threshold.
    std::vector<uint8_t> keyphraseOpenStage = WithSecondStage(-1e9f);
    // And one whose gate never opens: what the stage costs while the detector's score is low.
    std::vector<uint8_t> keyphraseClosedStage = WithSecondStage(1e9f);

    static std::vector<uint8_t> WithSpeaker(const std::vector<uint8_t>& population) {
        std::vector<uint8_t> out;
        WithSpeakerCheck(population.data(), 8.5f, out);
        return out;
    }
    static std::vector<uint8_t> WithSecondStage(float gate) {
        KeyphraseModel k = Fixtures::RandomKeyphrase(4);
        k.second = Fixtures::RandomSecondStage(5, gate);
        return SerializeKeyphraseModel(k);
    }
};

const Images& TheImages() {
    static const Images images;
    return images;
}

uint32_t OpenSession(const std::vector<uint8_t>& znorm) {
    KWoVSetAttribute(19, "");
    KWoVSetBinAttribute(1, TheImages().acoustic.data());
    KWoVSetBinAttribute(2, znorm.data());
    uint32_t s = 0;
    KWoVInitSession(&s);
    KWoVInit(s, 2);
    KWoVInit(s, 4);
    return s;
}

// Feeds as the adapter does: 150-sample frames, scores and VAD read after each, then flushed.
void FeedLikeTheAdapter(uint32_t s, const std::vector<int16_t>& audio, bool scoring) {
    std::vector<float> scores(4);
    auto read = [&] {
        if (!scoring) return;
        uint32_t n = uint32_t(scores.size());
        KWoVGetScores(s, scores.data(), &n);
        int32_t v = 0;
        uint32_t one = 1;
        KWoVGetIntOutput(s, 2, &v, &one);
        KWoVGetIntOutput(s, 6, &v, &one);
    };
    for (size_t at = 0; at < audio.size(); at += 150) {
        KWoVFeedAudioFrame(s, audio.data() + at, uint32_t(std::min<size_t>(150, audio.size() - at)));
        read();
    }
    while (KWoVFlush(s) == 0) read();
}

std::vector<int16_t> OneSecond() {
    return Fixtures::Concat({Fixtures::Noise(4000, 0.01, 5), Fixtures::Utterance(6, 200)});
}

// Takes as an adapter records them: the phrase with about 0.6 s of room noise either side.
const std::vector<std::vector<int16_t>>& Takes() {
    static const std::vector<std::vector<int16_t>> takes = [] {
        std::vector<std::vector<int16_t>> t;
        for (uint32_t seed : {11u, 12u, 13u})
            t.push_back(Fixtures::Concat({Fixtures::Noise(9600, 0.001, seed + 100), Fixtures::Utterance(seed, 200),
                                          Fixtures::Noise(9600, 0.001, seed + 200)}));
        return t;
    }();
    return takes;
}

double TakesSeconds() {
    double seconds = 0;
    for (const auto& t : Takes()) seconds += double(t.size()) / 16000.0;
    return seconds;
}

std::vector<uint8_t> EnrollThree(uint32_t s) {
    KWoVStartEnrollment(s);
    for (const auto& take : Takes()) {
        KWoVStartEnrollmentUtterance(s, 0);
        FeedLikeTheAdapter(s, take, false);
        KWoVFinalizeEnrollmentUtterance(s);
    }
    void* model = nullptr;
    KWoVFinalizeEnrollment(s, &model);
    uint32_t size = 0;
    std::memcpy(&size, static_cast<uint8_t*>(model) + 8, 4);
    return {static_cast<uint8_t*>(model), static_cast<uint8_t*>(model) + size};
}

void SetRealTimeFactor(benchmark::State& state, double audioSecondsPerIteration) {
    state.counters["x_realtime"] =
        benchmark::Counter(audioSecondsPerIteration * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Arg 0: the detector alone; 1: with the second stage open throughout; 2: with it never open.
void BM_ScoreOneSecondPredefined(benchmark::State& state) {
    const Images& images = TheImages();
    const uint32_t s = OpenSession(images.znorm);
    const std::vector<uint8_t>* models[] = {&images.keyphrase, &images.keyphraseOpenStage,
                                            &images.keyphraseClosedStage};
    KWoVSetModel(s, models[state.range(0)]->data());
    const auto audio = OneSecond();
    for (auto _ : state) FeedLikeTheAdapter(s, audio, true);
    SetRealTimeFactor(state, double(audio.size()) / 16000.0);
    KWoVDestroySession(s);
}
BENCHMARK(BM_ScoreOneSecondPredefined)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_ScoreOneSecondUserModel(benchmark::State& state) {
    const uint32_t s = OpenSession(TheImages().znorm);
    const auto model = EnrollThree(s);
    KWoVSetModel(s, model.data());
    const auto audio = OneSecond();
    for (auto _ : state) FeedLikeTheAdapter(s, audio, true);
    SetRealTimeFactor(state, double(audio.size()) / 16000.0);
    KWoVDestroySession(s);
}
BENCHMARK(BM_ScoreOneSecondUserModel)->Unit(benchmark::kMicrosecond);

// Three takes to a packaged user model. The trunk's pass over the impostor segments is
// cached per model pair, so this is the cost once the engine has seen the models.
void BM_EnrollThreeTakes(benchmark::State& state) {
    const double audioSeconds = TakesSeconds();
    for (auto _ : state) {
        const uint32_t s = OpenSession(TheImages().znorm);
        const auto model = EnrollThree(s);
        KWoVSetModel(s, model.data());
        uint32_t size = 0;
        KWoVPrepareLpeData(s, nullptr, &size);
        std::vector<uint8_t> lpe(size);
        KWoVPrepareLpeData(s, lpe.data(), &size);
        KWoVDestroySession(s);
    }
    SetRealTimeFactor(state, audioSeconds);
}
BENCHMARK(BM_EnrollThreeTakes)->Unit(benchmark::kMillisecond);

// The same with a new ZNorm population every time: the impostor pass is paid each time.
void BM_EnrollThreeTakesFirstTime(benchmark::State& state) {
    const double audioSeconds = TakesSeconds();
    bool other = false;
    for (auto _ : state) {
        other = !other;
        const uint32_t s = OpenSession(other ? TheImages().znormOther : TheImages().znorm);
        EnrollThree(s);
        KWoVDestroySession(s);
    }
    SetRealTimeFactor(state, audioSeconds);
}
BENCHMARK(BM_EnrollThreeTakesFirstTime)->Unit(benchmark::kMillisecond);

// Heap of one scoring session, beyond the engine-wide models: peak while creating it,
// setting the model and scoring ten seconds. Arg 0: a user model; 1: the keyphrase with its
// second stage open throughout (the model image counted is then the keyphrase's); 2: a user model
// that knows its speaker.
void BM_SessionMemory(benchmark::State& state) {
    const uint32_t enrollSession = OpenSession(state.range(0) == 2 ? TheImages().znormSpeaker : TheImages().znorm);
    const auto model = state.range(0) == 1 ? TheImages().keyphraseOpenStage : EnrollThree(enrollSession);
    KWoVDestroySession(enrollSession);
    const auto audio = Fixtures::Noise(160000, 0.05, 7);
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = Bench::LiveBytes();
        Bench::ResetPeak();
        const uint32_t s = OpenSession(TheImages().znorm);
        KWoVSetModel(s, model.data());
        FeedLikeTheAdapter(s, audio, true);
        bytes = Bench::PeakBytes() - before;
        KWoVDestroySession(s);
    }
    state.counters["session_bytes"] = double(bytes);
    state.counters["model_image_bytes"] = double(model.size());
}
BENCHMARK(BM_SessionMemory)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// Heap of an enrolment session at its peak (training included), with the engine-wide impostor
// evidence (40 x 120 frames x 65 floats, 1.25 MB, derived from the models) already computed.
void BM_EnrollmentSessionMemory(benchmark::State& state) {
    KWoVDestroySession([] {
        const uint32_t s = OpenSession(TheImages().znorm);
        EnrollThree(s);
        return s;
    }());
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = Bench::LiveBytes();
        Bench::ResetPeak();
        const uint32_t s = OpenSession(TheImages().znorm);
        EnrollThree(s);
        bytes = Bench::PeakBytes() - before;
        KWoVDestroySession(s);
    }
    state.counters["session_bytes"] = double(bytes);
}
BENCHMARK(BM_EnrollmentSessionMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
