// The reference engine through its fifteen functions, with fuzzed images in every place that
// takes one: the acoustic model and ZNorm population (binary attributes 1 and 2), the model a
// session runs (keyphrase model, phrase model or LPE package), and the firmware constraints.
// Each image is the input's bytes or a shipped pack image with the input's patches applied.
// Built twice: raw, where the frame is left as the input made it (the checks of magic, size and
// CRC are the target), and with KOVRA_FUZZ_CONSISTENT_FRAME, where the harness writes a size and
// CRC that match, so the chunk decoders behind them are reached.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/KovraWovSDK.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct Pack {
    std::vector<uint8_t> acoustic = FuzzSupport::ReadFile(FuzzSupport::PackFile("acousticModel"));
    std::vector<uint8_t> znorm = FuzzSupport::ReadFile(FuzzSupport::PackFile("znormPopulation"));
    std::vector<uint8_t> keyphrase = FuzzSupport::ReadFile(FuzzSupport::PackFile("keyphraseModel"));
    std::vector<uint8_t> package = FuzzSupport::ReadFile(FuzzSupport::PackFile("fwBlob"));
    std::array<std::vector<int16_t>, 4> speech = {
        FuzzSupport::SampleAsEngineSamples("verify.wav"), FuzzSupport::SampleAsEngineSamples("enrol-1.wav"),
        FuzzSupport::SampleAsEngineSamples("enrol-2.wav"), FuzzSupport::SampleAsEngineSamples("enrol-3.wav")};
};

const Pack& ThePack() {
    static const Pack* const pack = new Pack;
    return *pack;
}

constexpr size_t kLongestInputImage = 1 << 16;
constexpr size_t kLongestAudio = 16000;  // 1 s: enough for the detector and the VAD to answer

std::vector<uint8_t> Image(FuzzedDataProvider& input, const std::vector<uint8_t>& packImage) {
    std::vector<uint8_t> image;
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        return packImage;  // a frame the engine accepts, whatever the build
    case 1:
        image = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, kLongestInputImage));
        break;
    default: {
        image = packImage;
        const unsigned patches = input.ConsumeIntegralInRange<unsigned>(1, 8);
        for (unsigned i = 0; i < patches; ++i) {
            const size_t offset = input.ConsumeIntegralInRange<size_t>(0, image.size() - 1);
            image[offset] = input.ConsumeIntegral<uint8_t>();
        }
        if (input.ConsumeBool()) {
            image.resize(input.ConsumeIntegralInRange<size_t>(0, image.size()));
        }
        break;
    }
    }
#if defined(KOVRA_FUZZ_CONSISTENT_FRAME)
    FuzzSupport::FixImageFrame(image);
    return image;
#else
    return FuzzSupport::AsDeclared(std::move(image));
#endif
}

// Real speech, a slice of it, or noise in bursts whose loudness the input picks.
std::vector<int16_t> Audio(FuzzedDataProvider& input, size_t take) {
    const Pack& pack = ThePack();
    if (input.ConsumeBool()) {
        const std::vector<int16_t>& speech = pack.speech[take % pack.speech.size()];
        const size_t start = input.ConsumeIntegralInRange<size_t>(0, speech.size() / 2);
        const size_t length = input.ConsumeIntegralInRange<size_t>(0, speech.size() - start);
        return {speech.begin() + static_cast<ptrdiff_t>(start),
                speech.begin() + static_cast<ptrdiff_t>(start + length)};
    }
    std::vector<int16_t> audio;
    uint32_t noise = input.ConsumeIntegral<uint32_t>() | 1u;
    const unsigned bursts = input.ConsumeIntegralInRange<unsigned>(0, 8);
    for (unsigned i = 0; i < bursts && audio.size() < kLongestAudio; ++i) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(0, 4000);
        const int amplitude = input.ConsumeIntegralInRange<int>(0, 32767);
        for (size_t n = 0; n < length && audio.size() < kLongestAudio; ++n) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            audio.push_back(static_cast<int16_t>(static_cast<int32_t>(noise % 65536u) - 32768) * amplitude / 32768);
        }
    }
    return audio;
}

void Feed(FuzzedDataProvider& input, uint32_t session, const std::vector<int16_t>& audio) {
    const uint32_t chunk = input.ConsumeIntegralInRange<uint32_t>(1, 2048);
    for (size_t at = 0; at < audio.size(); at += chunk) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(chunk, audio.size() - at));
        if (KWoVFeedAudioFrame(session, audio.data() + at, count) != 0) {
            return;
        }
    }
}

void Drain(FuzzedDataProvider& input, uint32_t session) {
    for (int hop = 0; hop < 400 && KWoVFlush(session) == 0; ++hop) {
    }
    uint32_t pending = 0;
    if (KWoVGetScores(session, nullptr, &pending) == 0 && pending > 0) {
        std::vector<float> scores(std::min<uint32_t>(pending, 4096));
        uint32_t count = input.ConsumeBool() ? static_cast<uint32_t>(scores.size()) : input.ConsumeIntegral<uint8_t>();
        count = std::min<uint32_t>(count, static_cast<uint32_t>(scores.size()));
        KWoVGetScores(session, scores.data(), &count);
    }
    int32_t values[2] = {};
    uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 2);
    KWoVGetIntOutput(session, input.ConsumeIntegralInRange<int32_t>(-1, 7), values, &count);
}

// Scores audio with a model in a fresh session.
void Run(FuzzedDataProvider& input, const void* model) {
    uint32_t session = 0;
    if (KWoVInitSession(&session) != 0) {
        return;
    }
    KWoVInit(session, KovraWovSdk::ComponentVad);
    KWoVInit(session, input.ConsumeBool() ? KovraWovSdk::ComponentKpd : input.ConsumeIntegral<int8_t>());
    KWoVSetModel(session, model);
    Feed(input, session, Audio(input, 0));
    Drain(input, session);
    KWoVDestroySession(session);
}

void Enroll(FuzzedDataProvider& input) {
    uint32_t session = 0;
    if (KWoVInitSession(&session) != 0) {
        return;
    }
    KWoVInit(session, KovraWovSdk::ComponentVad);
    KWoVInit(session, KovraWovSdk::ComponentKpd);
    KWoVStartEnrollment(session);
    const unsigned takes = input.ConsumeIntegralInRange<unsigned>(0, 4);
    for (unsigned take = 1; take <= takes; ++take) {
        if (input.ConsumeBool()) {
            KWoVStartEnrollmentUtterance(session, 0);
        }
        Feed(input, session, Audio(input, take));
        KWoVFinalizeEnrollmentUtterance(session);
    }
    void* phraseModel = nullptr;
    if (KWoVFinalizeEnrollment(session, input.ConsumeBool() ? &phraseModel : nullptr) == 0 && phraseModel != nullptr) {
        uint32_t size = 0;
        if (KWoVPrepareLpeData(session, nullptr, &size) == 0) {
            std::vector<uint8_t> package(size);
            uint32_t capacity = input.ConsumeBool() ? size : input.ConsumeIntegralInRange<uint32_t>(0, size);
            if (KWoVPrepareLpeData(session, package.data(), &capacity) == 0) {
                Run(input, package.data());
            }
        }
        Run(input, phraseModel);
    }
    KWoVDestroySession(session);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ThePack();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const Pack& pack = ThePack();

    // Engine-wide state outlives a run: start every run silent, from the pack's models and no limits.
    KWoVSetAttribute(KovraWovSdk::AttributeLogLevel, "0");
    KWoVSetAttribute(KovraWovSdk::AttributeFirmwareConstraints, "");
    KWoVSetBinAttribute(KovraWovSdk::BinAttributeAcousticModel, pack.acoustic.data());
    KWoVSetBinAttribute(KovraWovSdk::BinAttributeZnormPopulation, pack.znorm.data());

    const std::string constraints = input.ConsumeRandomLengthString(256);
    KWoVSetAttribute(input.ConsumeBool() ? KovraWovSdk::AttributeFirmwareConstraints : input.ConsumeIntegral<int8_t>(),
                     constraints.c_str());
    const std::vector<uint8_t> acoustic = Image(input, pack.acoustic);
    KWoVSetBinAttribute(KovraWovSdk::BinAttributeAcousticModel, acoustic.data());
    const std::vector<uint8_t> znorm = Image(input, pack.znorm);
    KWoVSetBinAttribute(
        input.ConsumeBool() ? KovraWovSdk::BinAttributeZnormPopulation : input.ConsumeIntegral<int8_t>(), znorm.data());

    const std::vector<uint8_t> model = Image(input, input.ConsumeBool() ? pack.keyphrase : pack.package);
    Run(input, model.data());
    if (input.ConsumeBool()) {
        Enroll(input);
    }
    KWoVDestroySession(input.ConsumeIntegral<uint32_t>());
    return 0;
}
