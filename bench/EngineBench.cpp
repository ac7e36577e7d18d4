// With the reference engine and the shipped US-English pack: verification, detection and
// enrolment as real-time factors (enrolment warm and in a fresh process), and the network and
// the FFT on their own against this machine's peak, measured in the same run. Times are the
// thread's processor time.

#include <kiss_fftr.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "BenchSupport.h"
#include "kernels/Kernels.h"
#include "images/Models.h"
#include "detector/Network.h"
#include "api/Session.h"
#include "formats/EngineSample.h"
#include "peak/Peak.h"

extern char** environ;

namespace {

using namespace KovraBench;
using namespace KeywordDetectorAdapterImplementation;
// The processor time of this thread: on a shared machine another process's turn on the core
// must not count as the engine's time.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock>;
    static time_point now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

const std::vector<float>& Sample(const std::string& name) {
    static std::map<std::string, std::vector<float>> samples;
    auto it = samples.find(name);
    if (it == samples.end()) it = samples.emplace(name, ReadWav(SourceDir() / "tools/samples/en-US" / name)).first;
    return it->second;
}

double AudioSeconds(const std::vector<float>& samples) { return double(samples.size()) / 16000.0; }

void SetRealTime(benchmark::State& state, double audioSeconds, double processingSeconds) {
    state.counters["rtf"] = processingSeconds / audioSeconds;
    state.counters["x_realtime"] = audioSeconds / processingSeconds;
}

// One VerifyUserKeyword call as a host makes it, model files read from disk included.
void BM_VerificationThroughTheAdapter(benchmark::State& state) {
    SilentLogger logger;
    const Configuration configuration(1);
    const AdapterPtr adapter = Adapter(configuration, logger);
    const std::vector<float>& take = Sample("verify.wav");
    const MediaBufferPtr recording = Recording(take);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const HRESULT verdict =
            adapter->VerifyUserKeyword(nullptr, 1, kEnglish, int32_t(take.size() * 4), recording.get());
        const auto t1 = Clock::now();
        if (verdict != S_OK) state.SkipWithError("the shipped verification take was not verified");
        seconds += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    SetRealTime(state, AudioSeconds(take) * double(state.iterations()), seconds);
}
BENCHMARK(BM_VerificationThroughTheAdapter)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct Pack {
    std::shared_ptr<const Kwov::AcousticModel> acoustic;
    std::shared_ptr<const Kwov::ZNormPopulation> znorm;
    std::vector<uint8_t> keyphrase;
    Kwov::KeyphraseModel keyphraseModel;
};

const Pack& ThePack() {
    static const Pack pack = [] {
        Pack p;
        const std::vector<uint8_t> acoustic = ReadFileBytes(Packs() / "en-US/en-US-acoustic.bin");
        const std::vector<uint8_t> znorm = ReadFileBytes(Packs() / "en-US/en-US-znorm.bin");
        p.keyphrase = ReadFileBytes(Packs() / "en-US/en-US-keyphrase.bin");
        auto a = std::make_shared<Kwov::AcousticModel>();
        auto z = std::make_shared<Kwov::ZNormPopulation>();
        if (Kwov::ParseAcousticModel(acoustic.data(), *a) != Kwov::Ok ||
            Kwov::ParseZNormPopulation(znorm.data(), *z) != Kwov::Ok ||
            Kwov::ParseKeyphraseModel(p.keyphrase.data(), p.keyphraseModel) != Kwov::Ok)
            throw std::runtime_error("the shipped pack was refused");
        p.acoustic = a;
        p.znorm = z;
        return p;
    }();
    return pack;
}

bool ChooseKernels(benchmark::State& state) {
    const auto path = Kwov::KernelPath(state.range(0));
    if (!Kwov::UseKernelPath(path)) {
        state.SkipWithError("this processor lacks the instructions");
        return false;
    }
    state.SetLabel(Kwov::KernelPathName(path));
    return true;
}

// Continuous detection as the hardware detector runs it: 160-sample frames of the demo stream,
// scores and VAD read after each, with the predefined model (the engine's session directly).
void BM_DetectionStream(benchmark::State& state) {
    if (!ChooseKernels(state)) return;
    const std::vector<float>& stream = Sample("stream.wav");
    std::vector<int16_t> samples(stream.size());
    KovraFormats::FloatBytesToEngineSamples(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                                            samples.data());
    Kwov::Session session;
    session.Init(2, ThePack().acoustic, ThePack().znorm);
    session.Init(4, ThePack().acoustic, ThePack().znorm);
    session.SetModel(ThePack().keyphrase.data());
    std::vector<float> scores(Kwov::Session::kMaxPendingScores);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (size_t at = 0; at < samples.size(); at += 160) {
            session.Feed(samples.data() + at, uint32_t(std::min<size_t>(160, samples.size() - at)));
            uint32_t count = uint32_t(scores.size());
            session.GetScores(scores.data(), &count);
            int32_t vad = 0;
            uint32_t one = 1;
            session.GetIntOutput(2, &vad, &one, 160);
        }
        const auto t1 = Clock::now();
        seconds += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    SetRealTime(state, AudioSeconds(stream) * double(state.iterations()), seconds);
}
BENCHMARK(BM_DetectionStream)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

HRESULT EnrollThreeTakes(IKovraKeywordDetectorAdapterImpl& adapter, double& audioSeconds) {
    std::vector<MediaBufferPtr> buffers;
    std::vector<IMFMediaBuffer*> recordings;
    std::vector<int32_t> positions;
    audioSeconds = 0.0;
    for (const char* name : {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav"}) {
        const std::vector<float>& take = Sample(name);
        buffers.push_back(Recording(take));
        recordings.push_back(buffers.back().get());
        positions.push_back(int32_t(take.size() * 4));
        audioSeconds += AudioSeconds(take);
    }
    const StreamPtr stream = MemoryStream({});
    return adapter.ComputeAndAddUserModelData(stream.get(), {1, kEnglish}, positions.data(), recordings.data(),
                                              uint32_t(recordings.size()));
}

// A host verifies each take before it enrols, which gives the engine the keyphrase model's
// second stage that the pack's population names for the user model's phrase gate.
void VerifyThreeTakes(IKovraKeywordDetectorAdapterImpl& adapter) {
    for (const char* name : {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav"}) {
        const std::vector<float>& take = Sample(name);
        adapter.VerifyUserKeyword(nullptr, 1, kEnglish, int32_t(take.size() * 4), Recording(take).get());
    }
}

// Three takes to a stored user model, in a process that has enrolled before.
void BM_EnrollmentWarm(benchmark::State& state) {
    SilentLogger logger;
    const Configuration configuration(1);
    const AdapterPtr adapter = Adapter(configuration, logger);
    double audio = 0.0, seconds = 0.0;
    VerifyThreeTakes(*adapter);
    EnrollThreeTakes(*adapter, audio);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const HRESULT result = EnrollThreeTakes(*adapter, audio);
        const auto t1 = Clock::now();
        if (result != S_OK) state.SkipWithError("enrolment failed");
        seconds += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    SetRealTime(state, audio * double(state.iterations()), seconds);
}
BENCHMARK(BM_EnrollmentWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

// The child's side of a fresh-process enrolment: prints the enrolment call's seconds, the
// seconds from main to its end (adapter creation and reading the takes included, the takes'
// verification before it left out) and the audio.
int EnrollOnce(Clock::time_point started) {
    SilentLogger logger;
    const Configuration configuration(1);
    const AdapterPtr adapter = Adapter(configuration, logger);
    for (const char* name : {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav"}) Sample(name);
    const auto verifying = Clock::now();
    VerifyThreeTakes(*adapter);
    const double verifySeconds = Seconds(verifying, Clock::now());
    double audio = 0.0;
    const auto t0 = Clock::now();
    const HRESULT result = EnrollThreeTakes(*adapter, audio);
    const auto t1 = Clock::now();
    const auto t2 = Clock::now();
    EnrollThreeTakes(*adapter, audio);
    const auto t3 = Clock::now();
    std::printf("%.9f %.9f %.9f %.9f\n", Seconds(t0, t1), Seconds(started, t1) - verifySeconds, audio, Seconds(t2, t3));
    return result == S_OK ? 0 : 1;
}

// Each iteration starts this program again (so nothing the engine computed or cached survives)
// and reads the child's own measurement of its single enrolment.
void BM_EnrollmentFreshProcess(benchmark::State& state) {
    double enrollSeconds = 0.0, processSeconds = 0.0, audio = 0.0;
    for (auto _ : state) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return state.SkipWithError("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        char self[] = "/proc/self/exe", flag[] = "--enrol-once";
        char* argv[] = {self, flag, nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string output;
        char buffer[256];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
        close(pipeEnds[0]);
        int status = 1;
        if (spawned == 0) waitpid(child, &status, 0);
        double enroll = 0.0, process = 0.0, seconds = 0.0;
        std::istringstream fields(output);
        if (spawned != 0 || status != 0 || !(fields >> enroll >> process >> seconds))
            return state.SkipWithError("the fresh process did not enrol");
        enrollSeconds += enroll;
        processSeconds += process;
        audio += seconds;
        state.SetIterationTime(enroll);
    }
    SetRealTime(state, audio, enrollSeconds);
    state.counters["x_realtime_whole_process"] = audio / processSeconds;
}
BENCHMARK(BM_EnrollmentFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Multiply-adds of one frame through the trunk and the head.
double NetworkFlopsPerFrame(const Kwov::AcousticModel& acoustic, const Kwov::HeadWeights& head) {
    double flops = 0.0;
    for (const auto& layer : acoustic.trunk.layers) flops += 2.0 * layer.weights.size();
    return flops + 2.0 * head.conv.weights.size() + 2.0 * head.linear.weights.size();
}

struct PeakOf {
    double (*flops)(uint64_t);
    float (*run)(uint64_t, float);
};

PeakOf PeakFor(int64_t path) {
    switch (Kwov::KernelPath(path)) {
    case Kwov::KernelPath::Avx512:
        return PeakOf{&peak::Avx512::Flops, &peak::Avx512::Run};
    case Kwov::KernelPath::Avx2Fma:
        return PeakOf{&peak::Avx2Fma::Flops, &peak::Avx2Fma::Run};
    case Kwov::KernelPath::Baseline:
        break;
    }
    return PeakOf{&peak::Baseline::Flops, &peak::Baseline::Run};
}

// Runs `work` (doing `workFlops`) and the peak loop for the same amount of arithmetic in turn;
// counters: both rates and the work's share of the peak.
template <class Work>
void AgainstPeak(benchmark::State& state, const PeakOf& peak, double workFlops, Work work) {
    const uint64_t iterations = uint64_t(std::ceil(workFlops / peak.flops(1)));
    double workSeconds = 0.0, peakSeconds = 0.0;
    float sink = 0.0f;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        work();
        const auto t1 = Clock::now();
        sink += peak.run(iterations, sink * 1e-30f);
        const auto t2 = Clock::now();
        workSeconds += Seconds(t0, t1);
        peakSeconds += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    benchmark::DoNotOptimize(sink);
    const double n = double(state.iterations());
    state.counters["GFLOPs"] = workFlops * n / workSeconds * 1e-9;
    state.counters["peak_GFLOPs"] = peak.flops(iterations) * n / peakSeconds * 1e-9;
    state.counters["of_peak"] = (workFlops / workSeconds) / (peak.flops(iterations) / peakSeconds);
}

// The trunk and the head stepped over one second of features (100 frames), as detection runs them.
void BM_Network(benchmark::State& state) {
    if (!ChooseKernels(state)) return;
    Kwov::Trunk trunk(ThePack().acoustic->trunk);
    Kwov::Head head(ThePack().keyphraseModel.head);
    constexpr int kFrames = 100;
    std::mt19937 rng(3);
    std::normal_distribution<float> d(0.0f, 1.0f);
    std::vector<float> features(size_t(kFrames) * Kwov::Shape::kFeatures);
    for (auto& f : features) f = d(rng);
    float sink = 0.0f;
    AgainstPeak(state, PeakFor(state.range(0)),
                kFrames * NetworkFlopsPerFrame(*ThePack().acoustic, ThePack().keyphraseModel.head), [&] {
                    for (int t = 0; t < kFrames; ++t)
                        sink += head.Step(trunk.Step(features.data() + size_t(t) * Kwov::Shape::kFeatures));
                });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Network)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The front end's 512-point real FFT (kissfft, built for the baseline), counted as
// 2.5 N log2 N operations, against the baseline peak.
void BM_Fft(benchmark::State& state) {
    constexpr int kSize = 512, kRepeat = 100;
    kiss_fftr_cfg cfg = kiss_fftr_alloc(kSize, 0, nullptr, nullptr);
    std::vector<float> in(kSize);
    std::vector<kiss_fft_cpx> out(kSize / 2 + 1);
    std::mt19937 rng(4);
    std::normal_distribution<float> d(0.0f, 1.0f);
    for (auto& v : in) v = d(rng);
    AgainstPeak(state, PeakFor(0), kRepeat * 2.5 * kSize * std::log2(double(kSize)), [&] {
        for (int i = 0; i < kRepeat; ++i) kiss_fftr(cfg, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
    kiss_fftr_free(cfg);
}
BENCHMARK(BM_Fft)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const auto started = Clock::now();
    if (argc == 2 && std::strcmp(argv[1], "--enrol-once") == 0) return EnrollOnce(started);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
