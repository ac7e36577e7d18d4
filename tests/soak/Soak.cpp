// The soak: two adapters with the reference engine through many cycles. The first runs the host's
// road (verify, enrol from three takes, arm with the user model, parse a detection block); the
// second the same operations on a pack whose keyphrase model is damaged, with streams that fail
// and a stored user model cut short. Every sample period it prints resident memory, open file
// descriptors and the engine sessions that can still be opened; it fails when a result is not the
// expected one, or when those figures are not flat from the first sample on.
//
//   kovra_soak [--cycles N] [--sample-every N] [--rss-slack-kb N]     (defaults 10000, 1000, 2048)

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <objbase.h>

#include "KeywordDetectorAdapter.h"
#include "engine/KovraWovSDK.h"
#include "formats/DetectionResult.h"
#include "reference_engine/PackFolder.h"
#include "support/WavFile.h"
#include "support/EngineSessions.h"
#include "support/FaultyStream.h"
#include "support/RegistrySettings.h"
#include "support/SilentLogger.h"
#include "support/TestMediaBuffer.h"

using namespace KeywordDetectorAdapterImplementation;

namespace {

constexpr GUID patternType = {0x6c2e9a41, 0x0d3b, 0x4e57, {0xa2, 0x13, 0x5f, 0x64, 0x7b, 0x88, 0x90, 0x1c}};
constexpr uint16_t langId = 1033;

// Resident memory as the kernel reports it for this process, or -1 if the line is not found.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

int OpenDescriptors() {
    int count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            // Skips the two dot entries; the others are named by descriptor number.
            count += entry->d_name[0] != '.';
        }
        ::closedir(folder);
    }
    return count - 1;  // the listing's own
}

double SecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 3.1 s it is 2 - 0.8 =
    // 1.2.
    return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

using AdapterPtr = std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter>;

// The buffers are loaded once and shared by all cycles. The raw pointers borrow from takes, so
// they are valid only as long as it is; pointers and positions run parallel to it, as the adapter
// expects arrays.
struct Recordings {
    MediaBufferPtr verify;
    std::vector<MediaBufferPtr> takes;
    std::vector<IMFMediaBuffer*> pointers;
    std::vector<int32_t> positions;
};

Recordings LoadRecordings() {
    const std::filesystem::path samples = KOVRA_SAMPLES_DIR;
    Recordings recordings;
    recordings.verify = FloatRecording(ReadWav(samples / "verify.wav"));
    for (const char* name : {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav"}) {
        const std::vector<float> take = ReadWav(samples / name);
        recordings.takes.push_back(FloatRecording(take));
        recordings.pointers.push_back(recordings.takes.back().get());
        recordings.positions.push_back(static_cast<int32_t>(take.size() * sizeof(float)));
    }
    return recordings;
}

// A detection block as the adapters should accept it: its size in front, then the pattern type
// they were created with. GoodCycle expects a user match from it, and BadCycle alters the pattern
// type to make it foreign.
std::vector<uint8_t> DetectionBlock() {
    std::vector<uint8_t> block(KovraFormats::kResultBlockSize, 0);
    // Sets just the low byte of the size field, which is enough for a block of up to 255 bytes.
    block[0] = static_cast<uint8_t>(block.size());
    std::memcpy(block.data() + 4, &patternType, sizeof patternType);
    block[48] = 1;
    return block;
}

struct Failures {
    unsigned count = 0;
    void Expect(bool good, const char* what, unsigned cycle) {
        // The count rises only for a bad result, since the right side is not evaluated otherwise.
        // The first 20 are printed; later ones are still counted and still fail the run.
        if (!good && count++ < 20) {
            std::fprintf(stderr, "cycle %u: %s\n", cycle, what);
        }
    }
};

HRESULT Arm(IKovraKeywordDetectorAdapterImpl& adapter, IStream* stream, std::vector<uint8_t>* block = nullptr) {
    const KeywordSelector selector{1, langId};
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    const HRESULT result = adapter.BuildArmingPatternData(stream, &selector, 1, &pattern);
    // The block is freed whatever the result was and whether or not the caller wants a copy; a
    // block left behind in each cycle would show up as growing resident memory.
    if (pattern != nullptr) {
        if (block != nullptr) {
            block->assign(reinterpret_cast<uint8_t*>(pattern), reinterpret_cast<uint8_t*>(pattern) + pattern->Size);
        }
        CoTaskMemFree(pattern);
    }
    return result;
}

HRESULT Parse(IKovraKeywordDetectorAdapterImpl& adapter, const std::vector<uint8_t>& block, BOOL* userMatched) {
    // Each call gets a new empty stream, so no parse depends on an earlier one. Of the outputs
    // only the user match is passed back.
    StreamHolder stream(CreateMemoryStream());
    int32_t keyword = 0;
    uint16_t language = 0;
    uint64_t start = 0;
    uint64_t end = 0;
    return adapter.ParseDetectionResultData(stream.get(),
                                            reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(block.data()),
                                            &keyword, &language, userMatched, &start, &end);
}

// The host's road: every operation succeeds.
void GoodCycle(IKovraKeywordDetectorAdapterImpl& adapter, const Recordings& recordings, unsigned cycle,
               Failures& failures) {
    failures.Expect(adapter.VerifyUserKeyword(nullptr, 1, langId, 0, recordings.verify.get()) == S_OK, "verify", cycle);
    StreamHolder stream(CreateMemoryStream());
    failures.Expect(adapter.ComputeAndAddUserModelData(stream.get(), {1, langId}, recordings.positions.data(),
                                                       recordings.pointers.data(), 3) == S_OK,
                    "enrol", cycle);
    std::vector<uint8_t> block;
    // The stream now holds what the enrolment above wrote, so the order of the two calls matters.
    // More than 44 bytes means that data follows the header.
    failures.Expect(Arm(adapter, stream.get(), &block) == S_OK && block.size() > 44, "arm with the user model", cycle);
    // Starts as FALSE, so that a match can only come from the parse.
    BOOL userMatched = FALSE;
    failures.Expect(Parse(adapter, DetectionBlock(), &userMatched) == S_OK && userMatched, "parse", cycle);
}

// Damaged files and failing streams: every operation fails the way the host expects.
void BadCycle(IKovraKeywordDetectorAdapterImpl& adapter, const Recordings& recordings,
              const std::vector<uint8_t>& cutModel, unsigned cycle, Failures& failures) {
    failures.Expect(adapter.VerifyUserKeyword(nullptr, 1, langId, 0, recordings.verify.get()) == E_FAIL,
                    "verify with a damaged keyphrase model", cycle);

    StreamHolder failing(FaultyStream::Create({'o', 'l', 'd'}));
    auto* stream = static_cast<FaultyStream*>(failing.get());
    // Even cycles fail while writing the model, odd ones only at the commit, so both error paths
    // are repeated through the run. Revert fails as well, so undoing the write gets an error too.
    stream->Fail(cycle % 2 == 0 ? FaultyStream::Call::Write : FaultyStream::Call::Commit, STG_E_MEDIUMFULL);
    stream->Fail(FaultyStream::Call::Revert, STG_E_INVALIDFUNCTION);
    failures.Expect(adapter.ComputeAndAddUserModelData(stream, {1, langId}, recordings.positions.data(),
                                                       recordings.pointers.data(), 3) == E_FAIL,
                    "enrol into a failing stream", cycle);

    StreamHolder unreadable(FaultyStream::Create(cutModel));
    static_cast<FaultyStream*>(unreadable.get())->Fail(FaultyStream::Call::Read, STG_E_ACCESSDENIED);
    // Success is expected here, unlike in the enrolment: a stored model that cannot be read must
    // not keep the host from arming.
    failures.Expect(Arm(adapter, unreadable.get()) == S_OK, "arm from an unreadable stream (the predefined model)",
                    cycle);
    StreamHolder cut(CreateMemoryStream(cutModel));
    failures.Expect(Arm(adapter, cut.get()) == S_OK, "arm with a stored model cut short", cycle);

    std::vector<uint8_t> foreign = DetectionBlock();
    // Flipping every bit of the first byte of the pattern type ensures that it differs from the
    // adapter's.
    foreign[4] ^= 0xFF;
    BOOL userMatched = FALSE;
    failures.Expect(Parse(adapter, foreign, &userMatched) == E_INVALIDARG, "parse a foreign block", cycle);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned cycles = 10000;
    unsigned every = 1000;
    long slackKb = 2048;
    // Options are taken as pairs of name and value. An unknown name ends the run with 2, the code
    // for wrong usage, as opposed to 1 for a failed soak.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const unsigned long value = std::strtoul(argv[i + 1], nullptr, 10);
        if (option == "--cycles")
            cycles = static_cast<unsigned>(value);
        else if (option == "--sample-every")
            every = static_cast<unsigned>(value);
        else if (option == "--rss-slack-kb")
            slackKb = static_cast<long>(value);
        else {
            std::fprintf(stderr, "usage: kovra_soak [--cycles N] [--sample-every N] [--rss-slack-kb N]\n");
            return 2;
        }
    }
    // A period of 0 would divide by zero in the loop, and fewer cycles than one period would never
    // take a sample, leaving the figures reported as flat without a look at them.
    if (every == 0 || cycles < every) {
        std::fprintf(stderr, "the cycles must hold at least one sample period\n");
        return 2;
    }

    // Two separate copies, so that the damage below reaches only one adapter. Both are declared
    // before the adapters and thus removed after them.
    PackFolder goodPack(KOVRA_PACK_DIR);
    PackFolder badPack(KOVRA_PACK_DIR);
    std::vector<uint8_t> keyphrase = badPack.Read("keyphraseModel");
    keyphrase[keyphrase.size() / 2] ^= 0x5A;  // its CRC no longer matches: the engine refuses it
    badPack.Write("keyphraseModel", keyphrase);
    // Half of a model file from the intact pack serves as the stored user model cut short.
    std::vector<uint8_t> cutModel = goodPack.Read("fwBlob");
    cutModel.resize(cutModel.size() / 2);

    const Recordings recordings = LoadRecordings();
    // The engine's own diagnostics would report every refusal of the damaged model on stderr.
    RegistrySettings registry;
    // Written before either adapter exists, so the level is in place however early it is read.
    registry.CreateKey();
    registry.SetDword(L"SDKLoggerLevel", 0);
    SilentLogger logger;
    AdapterPtr good = CreateKeywordDetectorAdapterImpl(&logger, goodPack.ConfigurationPath(), "soak", patternType);
    AdapterPtr bad = CreateKeywordDetectorAdapterImpl(&logger, badPack.ConfigurationPath(), "soak", patternType);

    Failures failures;
    // A negative value means that no sample has been taken yet.
    long firstRss = -1;
    int firstDescriptors = -1;
    bool flat = true;
    std::printf("%8s %9s %12s %8s %14s\n", "cycle", "seconds", "resident KB", "open fds", "free sessions");
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (unsigned cycle = 1; cycle <= cycles; ++cycle) {
        GoodCycle(*good, recordings, cycle, failures);
        BadCycle(*bad, recordings, cutModel, cycle, failures);
        // Counting from 1 puts each sample at the end of a full period. With 2500 cycles and a
        // period of 1000 the samples fall at 1000 and 2000; the last 500 cycles still run and
        // their results still count.
        if (cycle % every != 0) {
            continue;
        }
        const long rss = ResidentKilobytes();
        const int descriptors = OpenDescriptors();
        const int sessions = FreeEngineSessions();
        std::printf("%8u %9.0f %12ld %8d %14d\n", cycle, SecondsSince(start), rss, descriptors, sessions);
        // Shows each row at once even when the output goes to a pipe or a file.
        std::fflush(stdout);
        // The baseline is taken after a whole period, not at the start, so memory and descriptors
        // that are acquired once and kept are already part of it.
        if (firstRss < 0) {
            firstRss = rss;
            firstDescriptors = descriptors;
        }
        // Compared with the first sample, not the previous one, so that a slow leak adds up: 300
        // KB more per period exceeds the default slack at the seventh sample after the baseline.
        // Less memory passes, but descriptors must match exactly and every engine session must be
        // free again. Once false, the flag stays false.
        flat = flat && rss - firstRss <= slackKb && descriptors == firstDescriptors && sessions == kEngineSessionLimit;
    }
    std::printf("%u cycles, %u unexpected results; resident memory, descriptors and sessions %s\n", cycles,
                failures.count, flat ? "flat" : "NOT flat");
    return failures.count == 0 && flat ? 0 : 1;
}
