// Every operation with its n-th allocation failing, for every n the operation reaches (enrolment
// and verification sampled, unless KOVRA_FULL_ALLOCATION_SWEEP is set): the result is one the
// operation may answer (or the standard allocation failure reaches the caller), nothing leaks
// (LeakSanitizer, in the sanitizer build), no engine session is left open, and the host's stream
// holds what it held, or on success exactly what a run without failure gives.

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "KeywordDetectorAdapter.h"
#include "engine/KovraWovSDK.h"
#include "fault_injection/AllocationFailure.h"
#include "reference_engine/PackFolder.h"
#include "support/WavFile.h"
#include "support/EngineSessions.h"
#include "support/FaultyStream.h"
#include "support/TestMediaBuffer.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOVRA_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVRA_LEAK_CHECKS 1
#endif
#endif

#if defined(KOVRA_LEAK_CHECKS)
#include <sanitizer/lsan_interface.h>
// tinyxml2 leaks nodes of its own when an allocation fails inside its parser; that is its affair.
extern "C" const char* __lsan_default_suppressions() { return "leak:tinyxml2\n"; }
#endif

using namespace KeywordDetectorAdapterImplementation;

namespace {

// Whether memory became unreachable (LeakSanitizer reports it on standard error).
bool Leaked() {
#if defined(KOVRA_LEAK_CHECKS)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

// A host logger that allocates nothing, so that every allocation counted is the library's;
// it only notes whether the stream write failed.
class QuietLogger final : public IKovraKeywordDetectorLogger {
public:
    void Log(int, int, const std::string& message) override { Note(message.c_str()); }
    void LogWithStatus(int, int, const std::string& message, HRESULT) override { Note(message.c_str()); }
    void LogWithSdkStatus(int, int, const std::string& message, int32_t) override { Note(message.c_str()); }
    void LogFormatted(int, int, const char* format, ...) override {
        char text[1024];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        Note(text);
    }
    void SetSeverityLevel(int) override {}
    void SetLogToFile(bool) override {}

    bool streamWriteFailed = false;

private:
    void Note(const char* text) {
        if (std::strcmp(text, "[ComputeAndAddUserModelData] Failed to write model to IStream.") == 0) {
            streamWriteFailed = true;
        }
    }
};

constexpr GUID patternType = {0x0a4c6e21, 0x3b5d, 0x4f70, {0x81, 0x92, 0xa3, 0xb4, 0xc5, 0xd6, 0xe7, 0xf8}};
constexpr uint16_t langId = 1033;

// How many engine sessions can be opened now; all are closed again. Quietly: the engine reports
// the refusal of the one too many.
int QuietlyFreeEngineSessions() {
    KWoVSetAttribute(KovraWovSdk::AttributeLogLevel, "0");
    return FreeEngineSessions();
}

struct Outcome {
    HRESULT result = S_OK;
    bool threw = false;  // std::bad_alloc reached the caller
};

// The allocation numbers to fail: every one, or, for long operations, the first half of the
// sample and an even spread over the rest, unless the full sweep is asked for.
std::vector<uint64_t> Points(uint64_t count, uint64_t sampled) {
    std::vector<uint64_t> points;
    const bool full = std::getenv("KOVRA_FULL_ALLOCATION_SWEEP") != nullptr;
    if (full || count <= sampled) {
        for (uint64_t n = 1; n <= count; ++n) points.push_back(n);
        return points;
    }
    const uint64_t head = sampled / 2;
    for (uint64_t n = 1; n <= head; ++n) points.push_back(n);
    const uint64_t rest = sampled - head;
    for (uint64_t i = 1; i <= rest; ++i) points.push_back(head + (count - head) * i / rest);
    return points;
}

class AllocationFailureTest : public ::testing::Test {
protected:
    AllocationFailureTest() : pack(KOVRA_PACK_DIR) {}

    static std::vector<float> Sample(const std::string& name) {
        return ReadWav(std::filesystem::path(KOVRA_SAMPLES_DIR) / name);
    }

    IKovraKeywordDetectorAdapterImpl& Adapter() {
        if (!adapter) {
            adapter =
                CreateKeywordDetectorAdapterImpl(&logger, pack.ConfigurationPath(), "fault injection", patternType);
        }
        return *adapter;
    }

    // Runs `operation` once without a failure (it must answer `expected`), then once per
    // allocation point with that allocation failing; `check` judges each outcome.
    void Sweep(const std::function<HRESULT()>& prepareAndRun, HRESULT expected,
               const std::function<void(const Outcome&, uint64_t)>& check, uint64_t sampled = 100000) {
        ASSERT_FALSE(Leaked()) << "leaks before the sweep";
        const int sessions = QuietlyFreeEngineSessions();
        ASSERT_EQ(sessions, kEngineSessionLimit);

        run = prepareAndRun;
        const Outcome baseline = Run(0);
        ASSERT_FALSE(baseline.threw);
        ASSERT_EQ(baseline.result, expected);
        check(baseline, 0);
        const uint64_t count = lastCount;
        ASSERT_GT(count, 0u);
        RecordProperty("allocations", static_cast<int>(count));

        // A later run may take fewer allocations (a cache the first one filled): for numbers past
        // its count nothing fails, and the run must simply succeed.
        for (uint64_t n : Points(count, sampled)) {
            const Outcome outcome = Run(n);
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
            check(outcome, n);
            ASSERT_FALSE(Leaked()) << "leak when allocation " << n << " of " << count << " failed";
            ASSERT_EQ(QuietlyFreeEngineSessions(), kEngineSessionLimit) << "an engine session stayed open";
            if (HasFatalFailure() || HasFailure()) {
                return;
            }
        }
    }

    // Calls the prepared operation with allocation n failing. The function is handed the
    // window: it prepares its inputs, then calls Armed() around the adapter call alone.
    Outcome Run(uint64_t n) {
        failAt = n;
        Outcome outcome;
        try {
            outcome.result = run();
        } catch (const std::bad_alloc&) {
            outcome.threw = true;
        }
        return outcome;
    }

    // Wraps the adapter call of an operation: only its allocations are counted, also when it throws.
    template <typename Call>
    HRESULT Armed(Call call) {
        struct Window {
            uint64_t& count;
            explicit Window(uint64_t& count, uint64_t failAt) : count(count) { AllocationFailure::Start(failAt); }
            ~Window() { count = AllocationFailure::Stop(); }
        } window(lastCount, failAt);
        return call();
    }

    PackFolder pack;
    QuietLogger logger;
    std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> adapter;
    std::function<HRESULT()> run;
    uint64_t failAt = 0;
    uint64_t lastCount = 0;
};

bool OneOf(HRESULT result, std::initializer_list<HRESULT> allowed) {
    for (HRESULT one : allowed) {
        if (result == one) return true;
    }
    return false;
}

TEST_F(AllocationFailureTest, Create) {
    Sweep(
        [&] {
            std::unique_ptr<IKovraKeywordDetectorAdapterImpl, AdapterCustomDeleter> created;
            Armed([&] {
                created =
                    CreateKeywordDetectorAdapterImpl(&logger, pack.ConfigurationPath(), "fault injection", patternType);
                return S_OK;
            });
            return created ? S_OK : E_FAIL;
        },
        S_OK, [](const Outcome& outcome, uint64_t) { EXPECT_TRUE(outcome.threw || outcome.result == S_OK); });
}

// What GetCapabilities hands out; released like a host does, also when an exception came out
// after the outputs were written.
struct CapabilityOutputs {
    BOOL supports = FALSE;
    int32_t* keywords = nullptr;
    uint16_t* languages = nullptr;
    uint32_t keywordCount = 0;
    uint32_t languageCount = 0;
    IMFMediaType* mediaType = nullptr;

    ~CapabilityOutputs() {
        CoTaskMemFree(keywords);
        CoTaskMemFree(languages);
        if (mediaType != nullptr) mediaType->Release();
    }
    bool None() const { return keywords == nullptr && languages == nullptr && mediaType == nullptr; }
    bool Right() const {
        return keywords != nullptr && languages != nullptr && mediaType != nullptr && keywordCount == 1 &&
               keywords[0] == 1 && languageCount == 1 && languages[0] == langId;
    }
};

TEST_F(AllocationFailureTest, Capabilities) {
    Adapter();
    Sweep(
        [&] {
            CapabilityOutputs out;
            const HRESULT result = Armed([&] {
                return adapter->GetCapabilities(&out.supports, &out.keywords, &out.keywordCount, &out.languages,
                                                &out.languageCount, &out.mediaType);
            });
            if (result == S_OK) return out.Right() ? S_OK : E_UNEXPECTED;
            return out.None() ? result : E_UNEXPECTED;  // a failure hands out nothing
        },
        S_OK,
        [](const Outcome& outcome, uint64_t) {
            EXPECT_TRUE(outcome.threw || OneOf(outcome.result, {S_OK, E_OUTOFMEMORY})) << std::hex << outcome.result;
        });
}

TEST_F(AllocationFailureTest, ParseDetectionResult) {
    Adapter();
    std::vector<uint8_t> block(60, 0);
    block[0] = 60;
    std::memcpy(block.data() + 4, &patternType, sizeof patternType);
    block[48] = 1;
    StreamHolder stream(CreateMemoryStream());
    Sweep(
        [&] {
            int32_t keyword = 0;
            uint16_t language = 0;
            BOOL user = FALSE;
            uint64_t start = 0;
            uint64_t end = 0;
            return Armed([&] {
                return adapter->ParseDetectionResultData(
                    stream.get(), reinterpret_cast<const SOUNDDETECTOR_PATTERNHEADER*>(block.data()), &keyword,
                    &language, &user, &start, &end);
            });
        },
        S_OK, [](const Outcome& outcome, uint64_t) { EXPECT_TRUE(outcome.threw || outcome.result == S_OK); });
}

struct PatternBlock {
    SOUNDDETECTOR_PATTERNHEADER* pattern = nullptr;
    ~PatternBlock() { CoTaskMemFree(pattern); }
    std::vector<uint8_t> Bytes() const {
        if (pattern == nullptr) return {};
        const auto* bytes = reinterpret_cast<const uint8_t*>(pattern);
        return {bytes, bytes + pattern->Size};
    }
};

class ArmingAllocationFailure : public AllocationFailureTest {
protected:
    // The block arming from a stream holding `content` builds without failures.
    std::vector<uint8_t> ArmedBlock(const std::vector<uint8_t>& content) {
        StreamHolder stream(CreateMemoryStream(content));
        const KeywordSelector selector{1, langId};
        PatternBlock block;
        EXPECT_EQ(Adapter().BuildArmingPatternData(stream.get(), &selector, 1, &block.pattern), S_OK);
        return block.Bytes();
    }

    // Arms from a stream holding `content` with each allocation failing in turn: a block only on
    // success, and then one of the `accepted` blocks; the stream is never changed.
    void SweepArming(const std::vector<uint8_t>& content, const std::vector<std::vector<uint8_t>>& accepted) {
        Sweep(
            [&] {
                StreamHolder stream(CreateMemoryStream(content));
                const KeywordSelector selector{1, langId};
                // The host's once handed out, also when an exception follows.
                PatternBlock block;
                const HRESULT result =
                    Armed([&] { return adapter->BuildArmingPatternData(stream.get(), &selector, 1, &block.pattern); });
                const std::vector<uint8_t> bytes = block.Bytes();
                if (ReadWholeStream(stream.get()) != content) return E_UNEXPECTED;
                if (result == S_OK && std::find(accepted.begin(), accepted.end(), bytes) == accepted.end())
                    return E_UNEXPECTED;
                if (result != S_OK && block.pattern != nullptr) return E_UNEXPECTED;
                return result;
            },
            S_OK,
            [](const Outcome& outcome, uint64_t) {
                EXPECT_TRUE(outcome.threw || OneOf(outcome.result, {S_OK, E_FAIL, E_OUTOFMEMORY}))
                    << std::hex << outcome.result;
            });
    }
};

TEST_F(ArmingAllocationFailure, PredefinedModel) { SweepArming({}, {ArmedBlock({})}); }

// When the check for a user model cannot get its few bytes of memory, arming takes the
// predefined model, as for any stream whose check fails.
TEST_F(ArmingAllocationFailure, UserModel) {
    const std::vector<uint8_t> model = pack.Read("fwBlob");  // any stored package beginning "KWOV"
    SweepArming(model, {ArmedBlock(model), ArmedBlock({})});
}

TEST_F(AllocationFailureTest, Verify) {
    Adapter();
    const MediaBufferPtr recording = FloatRecording(Sample("verify.wav"));
    Sweep([&] { return Armed([&] { return adapter->VerifyUserKeyword(nullptr, 1, langId, 0, recording.get()); }); },
          S_OK,
          [](const Outcome& outcome, uint64_t) {
              EXPECT_TRUE(outcome.threw || OneOf(outcome.result, {S_OK, E_FAIL})) << std::hex << outcome.result;
          },
          400);
}

TEST_F(AllocationFailureTest, Enroll) {
    Adapter();
    std::vector<MediaBufferPtr> takes;
    for (const char* name : {"enrol-1.wav", "enrol-2.wav", "enrol-3.wav"}) {
        takes.push_back(FloatRecording(Sample(name)));
    }
    IMFMediaBuffer* const recordings[] = {takes[0].get(), takes[1].get(), takes[2].get()};
    const int32_t positions[] = {0, 0, 0};
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::vector<uint8_t> trained;
    Sweep(
        [&] {
            StreamHolder stream(CreateMemoryStream(old));
            logger.streamWriteFailed = false;
            const HRESULT result = Armed([&] {
                return adapter->ComputeAndAddUserModelData(stream.get(), KeywordSelector{1, langId}, positions,
                                                           recordings, 3);
            });
            const std::vector<uint8_t> content = ReadWholeStream(stream.get());
            if (result == S_OK) {
                if (trained.empty()) trained = content;
                // Success means the model a run without failures trains, not a weaker one.
                return content == trained ? S_OK : E_UNEXPECTED;
            }
            // A failed write may leave a part written; any other failure leaves the stream alone.
            return logger.streamWriteFailed || content == old ? result : E_UNEXPECTED;
        },
        S_OK,
        [](const Outcome& outcome, uint64_t) {
            EXPECT_TRUE(outcome.threw || OneOf(outcome.result, {S_OK, E_FAIL})) << std::hex << outcome.result;
        },
        300);
}

}  // namespace
