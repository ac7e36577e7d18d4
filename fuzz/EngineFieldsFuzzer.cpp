// The reference engine through its fifteen functions with the shipped pack's images changed
// field by field: each image is split into its chunks, and the input picks fields of the
// chunks' headers and records (every u32 and f32 that sizes, indexes or scales something) and
// what to write there (a boundary value, a value near the old one, or any value), or drops a
// chunk; then size and CRC are made consistent again. A change can land on two images at once
// (one value into a field of each), so that pairs of images that are each valid but disagree
// are tried as well as damaged ones. Byte patches almost never hit one such word in an image
// of a megabyte; this reaches every one of them.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/KovraWovSDK.h"
#include "fuzz/FuzzSupport.h"

namespace {

// A word of an image the harness may rewrite: its offset in the image and how it is read.
struct Field {
    size_t offset = 0;
    bool isFloat = false;
};

struct Chunk {
    std::array<char, 4> tag{};
    size_t tagOffset = 0;
    std::vector<Field> fields;
};

// Walks a chunk's payload as the engine's decoders read it, recording the fields it passes.
// Stops (keeping what it found) where the payload ends sooner than its counts say.
class FieldWalker {
public:
    FieldWalker(size_t start, size_t length, const std::vector<uint8_t>& image)
        : at_(start), end_(start + length), image_(image) {}

    uint32_t U32() { return Word(false); }
    void F32() { Word(true); }
    void F32s(uint64_t count) { Skip(count * 4); }
    void Halves(uint64_t count) { Skip((count * 2 + 3) / 4 * 4); }
    void Skip(uint64_t bytes) { at_ = bytes > end_ - std::min(at_, end_) ? end_ + 1 : at_ + bytes; }
    bool Ok() const { return at_ <= end_; }
    bool AtEnd() const { return at_ >= end_; }
    size_t End() const { return end_; }
    std::vector<Field> fields;

private:
    uint32_t Word(bool isFloat) {
        if (at_ + 4 > end_) {
            at_ = end_ + 1;
            return 0;
        }
        fields.push_back({at_, isFloat});
        uint32_t value = 0;
        std::memcpy(&value, image_.data() + at_, 4);
        at_ += 4;
        return value;
    }

    size_t at_, end_;
    const std::vector<uint8_t>& image_;
};

// Records bounded by what the shipped images hold, so a walk stays short.
constexpr uint32_t kMostRecords = 4096;

void ConvRecord(FieldWalker& w) {
    const uint32_t in = w.U32(), out = w.U32(), kernel = w.U32();
    w.U32();  // dilation
    w.U32();  // flags
    w.F32s(uint64_t(out) * in * kernel);
    w.F32s(out);
}

void Describe(const std::array<char, 4>& tag, FieldWalker& w) {
    const std::string t(tag.begin(), tag.end());
    if (t == "FRNT") {
        for (int i = 0; i < 5; ++i) w.U32();
        for (int i = 0; i < 5; ++i) w.F32();
        const size_t before = w.fields.size();
        while (w.Ok() && !w.AtEnd()) w.F32();  // normStart, then normRange
        // The bands' start values are many of one kind: keep the first and the last word.
        if (w.fields.size() > before + 2) w.fields.erase(w.fields.begin() + long(before) + 1, w.fields.end() - 1);
    } else if (t == "VADC") {
        for (int i = 0; i < 5; ++i) w.F32();
        w.U32();
    } else if (t == "TRNK") {
        const uint32_t layers = w.U32();
        for (uint32_t i = 0; i < layers && i < kMostRecords && w.Ok(); ++i) ConvRecord(w);
    } else if (t == "HEAD") {
        ConvRecord(w);
        const uint32_t in = w.U32();
        w.U32();
        w.F32s(in);
        w.F32();
    } else if (t == "DETC") {
        for (int i = 0; i < 3; ++i) w.U32();
        if (!w.AtEnd()) {
            w.U32();
            w.F32();
        }
    } else if (t == "ZNST") {
        w.F32();
        w.F32();
        w.U32();
        w.U32();
    } else if (t == "KIND" || t == "ASRC") {
        w.U32();
    } else if (t == "IMPS") {
        const uint32_t count = w.U32(), dims = w.U32();
        for (uint32_t s = 0; s < count && s < kMostRecords && w.Ok(); ++s) {
            const uint32_t frames = w.U32(), encoding = w.U32();
            w.F32();
            const uint64_t values = uint64_t(frames) * dims;
            w.Skip((values * (encoding == 0 ? 4 : encoding == 1 ? 1 : 2) + 3) / 4 * 4);
        }
    } else if (t == "IMPE") {
        w.U32();
        const uint32_t count = w.U32(), dims = w.U32();
        for (uint32_t s = 0; s < count && s < kMostRecords && w.Ok(); ++s) {
            const uint32_t frames = w.U32();
            w.Halves(uint64_t(frames) * dims);
            w.F32s(frames);
        }
    } else if (t == "SEMB") {
        w.U32();  // hop
        const uint32_t fftSize = w.U32(), bands = w.U32();
        w.U32();  // inputFrames
        w.U32();  // step
        const uint32_t layers = w.U32();
        w.F32s(fftSize);
        w.F32s(uint64_t(fftSize / 2 + 1) * bands);
        w.F32s(bands);
        for (uint32_t i = 0; i < layers && i < kMostRecords && w.Ok(); ++i) {
            const uint32_t kind = w.U32(), in = w.U32(), out = w.U32(), frames = w.U32(), kernelBands = w.U32();
            for (int p = 0; p < 4; ++p) w.U32();
            w.F32();
            if (kind != 0) continue;
            w.Halves(uint64_t(out) * in * frames * kernelBands);
            w.F32s(out);
        }
    } else if (t == "SSTG") {
        const uint32_t window = w.U32(), hidden = w.U32(), dims = w.U32();
        w.Halves(uint64_t(hidden) * dims * window);
        w.Skip(uint64_t(hidden) * (7 + hidden) * 4);
        for (int i = 0; i < 5; ++i) w.F32();  // output bias, mu, sigma, gate, closed
    } else if (t == "UTMP") {
        const uint32_t count = w.U32(), dims = w.U32();
        for (uint32_t i = 0; i < count && i < kMostRecords && w.Ok(); ++i) w.F32s(uint64_t(w.U32()) * dims);
    } else if (t == "UCAL") {
        for (int i = 0; i < 6; ++i) w.F32();
        w.U32();  // detWindowFrames
        w.F32();
        w.F32s(w.U32());
        w.F32s(w.U32());
    }
}

struct Image {
    std::vector<uint8_t> bytes;
    std::vector<Chunk> chunks;
};

Image Split(std::vector<uint8_t> bytes) {
    Image image{std::move(bytes), {}};
    const std::vector<uint8_t>& b = image.bytes;
    for (size_t at = 16; at + 8 <= b.size();) {
        uint32_t length = 0;
        std::memcpy(&length, b.data() + at + 4, 4);
        if (length > b.size() - at - 8) break;
        Chunk chunk;
        std::memcpy(chunk.tag.data(), b.data() + at, 4);
        chunk.tagOffset = at;
        FieldWalker walker(at + 8, length, b);
        Describe(chunk.tag, walker);
        chunk.fields = std::move(walker.fields);
        image.chunks.push_back(std::move(chunk));
        at += 8 + (size_t(length) + 3) / 4 * 4;
    }
    return image;
}

struct Pack {
    std::array<Image, 4> images = {Split(FuzzSupport::ReadFile(FuzzSupport::PackFile("acousticModel"))),
                                   Split(FuzzSupport::ReadFile(FuzzSupport::PackFile("znormPopulation"))),
                                   Split(FuzzSupport::ReadFile(FuzzSupport::PackFile("keyphraseModel"))),
                                   Split(FuzzSupport::ReadFile(FuzzSupport::PackFile("fwBlob")))};
    std::array<std::vector<int16_t>, 4> speech = {
        FuzzSupport::SampleAsEngineSamples("verify.wav"), FuzzSupport::SampleAsEngineSamples("enrol-1.wav"),
        FuzzSupport::SampleAsEngineSamples("enrol-2.wav"), FuzzSupport::SampleAsEngineSamples("enrol-3.wav")};
};

enum Which : size_t { Acoustic, ZNorm, Keyphrase, Package };

const Pack& ThePack() {
    static const Pack* const pack = new Pack;
    return *pack;
}

constexpr std::array<uint32_t, 40> kBoundaryWords = {
    0,   1,    2,    3,    4,    7,    8,    15,    16,          31,          32,          63,  64,  79,
    80,  96,   100,  127,  128,  159,  161,  200,   255,         256,         320,         400, 511, 512,
    513, 1000, 1023, 1024, 1600, 1601, 4096, 65535, 0x7fffffffu, 0x80000000u, 0xffffffffu, 160};
constexpr float kLargest = std::numeric_limits<float>::max(), kInfinity = std::numeric_limits<float>::infinity();
constexpr std::array<float, 18> kBoundaryFloats = {
    0.0f,   -0.0f,  1.0f,  -1.0f,  0.5f,     2.0f,      10.0f,     -10.0f,     1e-10f,
    1e-45f, 1e-38f, 1e30f, -1e30f, kLargest, -kLargest, kInfinity, -kInfinity, std::numeric_limits<float>::quiet_NaN()};

// The word to write over `old`, read as the field reads.
uint32_t NewValue(FuzzedDataProvider& input, uint32_t old, bool isFloat) {
    const int how = input.ConsumeIntegralInRange<int>(0, 3);
    if (!isFloat) {
        switch (how) {
        case 0:
            return kBoundaryWords[input.ConsumeIntegralInRange<size_t>(0, kBoundaryWords.size() - 1)];
        case 1:
            return old + uint32_t(input.ConsumeIntegralInRange<int32_t>(-4, 4));
        case 2:
            return input.ConsumeBool() ? old * 2 : old / 2;
        default:
            return input.ConsumeIntegral<uint32_t>();
        }
    }
    float value = 0.0f;
    std::memcpy(&value, &old, 4);
    switch (how) {
    case 0:
        value = kBoundaryFloats[input.ConsumeIntegralInRange<size_t>(0, kBoundaryFloats.size() - 1)];
        break;
    case 1:
        value = -value;
        break;
    case 2:
        value *= input.ConsumeFloatingPointInRange<float>(-4.0f, 4.0f);
        break;
    default: {
        const uint32_t bits = input.ConsumeIntegral<uint32_t>();
        std::memcpy(&value, &bits, 4);
        break;
    }
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A field of one of the image's chunks: half the time among the first of its chunk (the
// header), where the sizes are.
const Field* PickField(FuzzedDataProvider& input, const Image& image) {
    if (image.chunks.empty()) return nullptr;
    const Chunk& chunk = image.chunks[input.ConsumeIntegralInRange<size_t>(0, image.chunks.size() - 1)];
    if (chunk.fields.empty()) return nullptr;
    const size_t last = input.ConsumeBool() ? std::min<size_t>(chunk.fields.size(), 8) - 1 : chunk.fields.size() - 1;
    return &chunk.fields[input.ConsumeIntegralInRange<size_t>(0, last)];
}

void Write(std::vector<uint8_t>& bytes, const Field& field, uint32_t value) {
    std::memcpy(bytes.data() + field.offset, &value, 4);
}

// The pack's four images with the input's changes, each with a consistent size and CRC.
std::array<std::vector<uint8_t>, 4> Changed(FuzzedDataProvider& input) {
    const Pack& pack = ThePack();
    std::array<std::vector<uint8_t>, 4> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = pack.images[i].bytes;
    const unsigned changes = input.ConsumeIntegralInRange<unsigned>(1, 4);
    for (unsigned c = 0; c < changes; ++c) {
        const size_t first = input.ConsumeIntegralInRange<size_t>(0, 3);
        const Image& image = pack.images[first];
        switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: {  // the same value into a field of another image too
            const size_t second = input.ConsumeIntegralInRange<size_t>(0, 3);
            const Field* a = PickField(input, image);
            const Field* b = PickField(input, pack.images[second]);
            if (a == nullptr || b == nullptr) break;
            uint32_t old = 0;
            std::memcpy(&old, out[first].data() + a->offset, 4);
            const uint32_t value = NewValue(input, old, a->isFloat);
            Write(out[first], *a, value);
            Write(out[second], *b, value);
            break;
        }
        case 1: {  // a chunk dropped: an unknown tag, which parsers skip
            if (image.chunks.empty()) break;
            const Chunk& chunk = image.chunks[input.ConsumeIntegralInRange<size_t>(0, image.chunks.size() - 1)];
            std::memcpy(out[first].data() + chunk.tagOffset, "XXXX", 4);
            break;
        }
        default: {
            const Field* field = PickField(input, image);
            if (field == nullptr) break;
            uint32_t old = 0;
            std::memcpy(&old, out[first].data() + field->offset, 4);
            Write(out[first], *field, NewValue(input, old, field->isFloat));
            break;
        }
        }
    }
    for (auto& image : out) FuzzSupport::FixImageFrame(image);
    return out;
}

void Feed(FuzzedDataProvider& input, uint32_t session, const std::vector<int16_t>& audio) {
    // Whole blocks once the input has no more to say: a hop at a time is slow to run.
    const uint32_t chunk = 4096 - input.ConsumeIntegralInRange<uint32_t>(0, 4095);
    for (size_t at = 0; at < audio.size(); at += chunk) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(chunk, audio.size() - at));
        if (KWoVFeedAudioFrame(session, audio.data() + at, count) != 0) return;
    }
}

void Drain(uint32_t session) {
    for (int hop = 0; hop < 400 && KWoVFlush(session) == 0; ++hop) {
    }
    std::vector<float> scores(4096);
    uint32_t count = static_cast<uint32_t>(scores.size());
    KWoVGetScores(session, scores.data(), &count);
    for (int32_t output : {2, 5, 6}) {
        int32_t value = 0;
        count = 1;
        KWoVGetIntOutput(session, output, &value, &count);
    }
}

void PrepareLpe(uint32_t session) {
    uint32_t size = 0;
    if (KWoVPrepareLpeData(session, nullptr, &size) != 0) return;
    std::vector<uint8_t> package(size);
    KWoVPrepareLpeData(session, package.data(), &size);
}

// The phrase: the gate of the second stage opens on it.
void Score(FuzzedDataProvider& input, const void* model, const std::vector<uint8_t>* laterAcoustic) {
    uint32_t session = 0;
    if (KWoVInitSession(&session) != 0) return;
    KWoVInit(session, KovraWovSdk::ComponentVad);
    KWoVInit(session, KovraWovSdk::ComponentKpd);
    KWoVSetModel(session, model);
    Feed(input, session, ThePack().speech[0]);
    Drain(session);
    PrepareLpe(session);
    if (laterAcoustic != nullptr) {
        // A new acoustic model meets the session's model.
        KWoVSetBinAttribute(KovraWovSdk::BinAttributeAcousticModel, laterAcoustic->data());
        KWoVInit(session, KovraWovSdk::ComponentKpd);
        Feed(input, session, ThePack().speech[0]);
        Drain(session);
    }
    KWoVDestroySession(session);
}

void Enroll(FuzzedDataProvider& input) {
    uint32_t session = 0;
    if (KWoVInitSession(&session) != 0) return;
    KWoVInit(session, KovraWovSdk::ComponentVad);
    KWoVInit(session, KovraWovSdk::ComponentKpd);
    if (KWoVStartEnrollment(session) == 0) {
        for (size_t take = 1; take <= 3; ++take) {
            KWoVStartEnrollmentUtterance(session, 0);
            Feed(input, session, ThePack().speech[take]);
            KWoVFinalizeEnrollmentUtterance(session);
        }
        void* phraseModel = nullptr;
        if (KWoVFinalizeEnrollment(session, &phraseModel) == 0 && phraseModel != nullptr) {
            PrepareLpe(session);
            Score(input, phraseModel, nullptr);
        }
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
    KWoVSetAttribute(KovraWovSdk::AttributeLogLevel, "0");
    KWoVSetAttribute(KovraWovSdk::AttributeFirmwareConstraints, "");

    const auto images = Changed(input);
    const bool acousticLater = input.ConsumeBool();
    // Acoustic model and population as changed, or the pack's, with the changed one arriving
    // at a session that already holds its model.
    KWoVSetBinAttribute(KovraWovSdk::BinAttributeAcousticModel,
                        (acousticLater ? pack.images[Acoustic].bytes : images[Acoustic]).data());
    KWoVSetBinAttribute(KovraWovSdk::BinAttributeZnormPopulation, images[ZNorm].data());
    const bool package = input.ConsumeBool();
    Score(input, (package ? images[Package] : images[Keyphrase]).data(), acousticLater ? &images[Acoustic] : nullptr);
    if (input.ConsumeIntegralInRange<int>(0, 15) == 15) {
        KWoVSetBinAttribute(KovraWovSdk::BinAttributeAcousticModel, images[Acoustic].data());
        Enroll(input);
    }
    return 0;
}
