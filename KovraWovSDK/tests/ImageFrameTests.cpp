#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <ostream>

#include "images/ChunkCodec.h"
#include "images/ImageFrame.h"
#include "images/Models.h"
#include "TestModels.h"

namespace Kwov {
namespace {

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void WriteU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Reseal(std::vector<uint8_t>& b) { WriteU32(b, 12, uint32_t(crc32_z(0, b.data() + 16, ReadU32(b, 8) - 16))); }

// Images are sealed with zlib's CRC-32 (the reflected 0xEDB88320 polynomial), which image writers
// in any language have in their zlib binding.
TEST(Crc32, MatchesZlibCheckValue) {
    const char* text = "123456789";
    EXPECT_EQ(crc32_z(0, reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    EXPECT_EQ(crc32_z(0, nullptr, 0), 0u);
}

TEST(ModelImages, RoundTripThroughParse) {
    const AcousticModel a = Fixtures::RandomAcoustic(1);
    const auto image = SerializeAcousticModel(a);
    AcousticModel back;
    ASSERT_EQ(ParseAcousticModel(image.data(), back), Ok);
    EXPECT_EQ(back.trunk.layers[3].weights, a.trunk.layers[3].weights);
    EXPECT_EQ(back.frontEnd.normStart, a.frontEnd.normStart);
    EXPECT_EQ(back.crc, ReadU32(image, 12));
    EXPECT_EQ(back.frontEnd.normRange, 0.0f);  // written only when set, read as absent

    KeyphraseModel k = Fixtures::RandomKeyphrase(3);
    k.detection.holdFrames = 30;
    k.detection.enrollMinScore = 1.5f;
    KeyphraseModel kBack;
    // The serialized image is a temporary that lives until the end of the full expression, long
    // enough for the parser to read through its pointer.
    ASSERT_EQ(ParseKeyphraseModel(SerializeKeyphraseModel(k).data(), kBack), Ok);
    EXPECT_EQ(kBack.detection.holdFrames, 30u);
    EXPECT_EQ(kBack.detection.enrollMinScore, 1.5f);

    // The parse target is reused and still holds the 0 from the first parse, so reading 8 shows
    // that the field was really stored.
    AcousticModel bounded = a;
    bounded.frontEnd.normRange = 8.0f;
    ASSERT_EQ(ParseAcousticModel(SerializeAcousticModel(bounded).data(), back), Ok);
    EXPECT_EQ(back.frontEnd.normRange, 8.0f);

    const ZNormPopulation z = Fixtures::RandomZNorm(2, true);
    ZNormPopulation zBack;
    ASSERT_EQ(ParseZNormPopulation(SerializeZNormPopulation(z, 1).data(), zBack), Ok);
    ASSERT_EQ(zBack.impostors.size(), z.impostors.size());
    // int8 storage keeps features within half a quantisation step.
    for (size_t i = 0; i < z.impostors[0].values.size(); ++i)
        EXPECT_NEAR(zBack.impostors[0].values[i], z.impostors[0].values[i], 0.2f);
    EXPECT_TRUE(zBack.hasHead);
}

TEST(ModelImages, ImpostorsAskedForAnEncodingWithoutAWriterComeBackExact) {
    // Only int8 has a quantising writer; any other request is stored as f32 and says so.
    const ZNormPopulation z = Fixtures::RandomZNorm(4, false);
    // Values are compared for equality here, not within a tolerance as for int8, because f32
    // storage loses nothing.
    for (const uint32_t encoding : {0u, 2u, 7u}) {
        ZNormPopulation back;
        ASSERT_EQ(ParseZNormPopulation(SerializeZNormPopulation(z, encoding).data(), back), Ok) << encoding;
        ASSERT_EQ(back.impostors.size(), z.impostors.size());
        EXPECT_EQ(back.impostors[0].values, z.impostors[0].values) << encoding;
    }
}

// One way to spoil a sound image. The name also becomes the test's suffix, so it must be unique
// and made of characters GoogleTest accepts; the lambdas capture nothing, which lets them convert
// to plain function pointers.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
};

// Printed by name: the default printer shows the bytes, pointers included, which differ per run.
void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

class DamagedImage : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedImage, IsRefusedWithoutReadingPastItsSize) {
    std::vector<uint8_t> image = SerializeKeyphraseModel(Fixtures::RandomKeyphrase(3));
    GetParam().apply(image);
    // Exactly as large as the (possibly changed) declared size, so a sanitizer sees any overread.
    const uint32_t declared = std::min<uint32_t>(ReadU32(image, 8), uint32_t(image.size()));
    // At least 16 bytes are kept so that the header is whole even when the declared size is 8. An
    // oversized declaration was already cut to the real image size, so the copy stays inside the
    // source.
    std::vector<uint8_t> exact(image.begin(), image.begin() + std::max<uint32_t>(declared, 16));
    KeyphraseModel out;
    EXPECT_EQ(ParseKeyphraseModel(exact.data(), out), InvalidImage);
}

INSTANTIATE_TEST_SUITE_P(
    Frame, DamagedImage,
    ::testing::Values(
        Damage{"WrongMagic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        Damage{"ForeignKind", [](std::vector<uint8_t>& b) { std::memcpy(b.data(), "KWAM", 4); }},
        Damage{"WrongVersion", [](std::vector<uint8_t>& b) { WriteU32(b, 4, 2); }},
        Damage{"FlippedPayloadByte", [](std::vector<uint8_t>& b) { b[100] ^= 0x40; }},
        Damage{"BadChecksum", [](std::vector<uint8_t>& b) { WriteU32(b, 12, ReadU32(b, 12) + 1); }},
        Damage{"TruncatedMidChunk", [](std::vector<uint8_t>& b) {
                   // Drops the last 64 bytes and reseals, so the checksum matches and only the
                   // walk over the chunks can notice the cut.
                   WriteU32(b, 8, ReadU32(b, 8) - 64);
                   Reseal(b);
               }},
        Damage{"HeaderOnly", [](std::vector<uint8_t>& b) {
                   // Leaves no payload: the CRC then covers 0 bytes, and the image fails for want
                   // of chunks, not for its checksum.
                   WriteU32(b, 8, 16);
                   Reseal(b);
               }},
        Damage{"SizeBelowHeader", [](std::vector<uint8_t>& b) { WriteU32(b, 8, 8); }},
        Damage{"SizeNotMultipleOf4", [](std::vector<uint8_t>& b) { WriteU32(b, 8, ReadU32(b, 8) - 2); }},
        Damage{"OversizeDeclared", [](std::vector<uint8_t>& b) { WriteU32(b, 8, kMaxImageBytes + 4); }},
        Damage{"ChunkLengthPastEnd", [](std::vector<uint8_t>& b) {
                   // The first chunk has its tag at 16, its length at 20 and its payload at 24.
                   // This length fits a signed 32-bit number, but adding the offset 24 to it no
                   // longer does.
                   WriteU32(b, 20, 0x7FFFFFF0u);
                   Reseal(b);
               }},
        Damage{"NaNWeight", [](std::vector<uint8_t>& b) {
                   // A quiet NaN in the first chunk's payload, 20 bytes in. With the checksum
                   // renewed, only a check of the values themselves can refuse it.
                   WriteU32(b, 24 + 20, 0x7FC00000u);
                   Reseal(b);
               }},
        Damage{"ReceptiveFieldTooLong", [](std::vector<uint8_t>& b) {
                   WriteU32(b, 24 + 12, 512);
                   Reseal(b);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Exactly as many bytes as the image declares, fewer than a header: under AddressSanitizer a read
// of the version or CRC field before the size is checked shows as an overread.
TEST(ModelImages, ShorterThanItsHeaderIsRefusedBeforeItsOtherFieldsAreRead) {
    // Twelve bytes hold the magic, version and size; the CRC at offset 12 would lie wholly past
    // the buffer.
    std::vector<uint8_t> image(12, 0);
    std::memcpy(image.data(), "KWKP", 4);
    WriteU32(image, 4, kImageVersion);
    WriteU32(image, 8, 12);
    KeyphraseModel out;
    EXPECT_EQ(ParseKeyphraseModel(image.data(), out), InvalidImage);
}

// A file of some other kind handed over as a model (a host passes only the pointer): its bytes 8-11
// mean nothing, so a header-sized buffer that seems to declare more must be refused for its
// magic before that "size" is trusted. Under AddressSanitizer, reading on shows as an overread.
TEST(ModelImages, AForeignFileIsRefusedBeforeWhatSeemsItsSizeIsRead) {
    for (const char* magic : {"RIFF", "kwam", "KWA\0", "\0\0\0\0"}) {
        std::vector<uint8_t> header(kImageHeaderBytes, 0);
        // Copies four bytes whatever they are, so the zeros inside some of these strings do not
        // end the copy.
        std::memcpy(header.data(), magic, 4);
        WriteU32(header, 4, kImageVersion);
        WriteU32(header, 8, 4096);
        AcousticModel acoustic;
        ZNormPopulation znorm;
        KeyphraseModel keyphrase;
        PhraseModel phrase;
        LpePackage package;
        EXPECT_EQ(ParseAcousticModel(header.data(), acoustic), InvalidImage) << magic;
        EXPECT_EQ(ParseZNormPopulation(header.data(), znorm), InvalidImage) << magic;
        EXPECT_EQ(ParseKeyphraseModel(header.data(), keyphrase), InvalidImage) << magic;
        EXPECT_EQ(ParsePhraseModel(header.data(), phrase), InvalidImage) << magic;
        EXPECT_EQ(ParseLpePackage(header.data(), package), InvalidImage) << magic;
    }
}

TEST(ModelImages, DuplicateChunkIsRefused) {
    ImageBuilder b;
    const auto head = EncodeHead(Fixtures::RandomHead(4));
    // The same valid chunk twice, so the repetition is the only thing wrong with the image.
    b.Add(Tags::kHead, head);
    b.Add(Tags::kHead, head);
    KeyphraseModel out;
    EXPECT_EQ(ParseKeyphraseModel(b.Finish(Magic::kKeyphrase).data(), out), InvalidImage);
}

TEST(ModelImages, MissingRequiredChunkIsRefused) {
    ImageBuilder b;
    // Detection settings alone do not make a keyphrase model, whereas a head alone does, as the
    // unknown-chunk test shows.
    b.Add(Tags::kDetection, EncodeDetection({}));
    KeyphraseModel out;
    EXPECT_EQ(ParseKeyphraseModel(b.Finish(Magic::kKeyphrase).data(), out), InvalidImage);
}

TEST(ModelImages, UnknownChunkIsSkipped) {
    ImageBuilder b;
    b.Add(Tags::kHead, EncodeHead(Fixtures::RandomHead(5)));
    // Three bytes, so the parser must also cope with a payload that is no whole number of 32-bit
    // words.
    const uint8_t extra[3] = {1, 2, 3};
    b.Add(MakeTag("XTRA"), extra);
    KeyphraseModel out;
    EXPECT_EQ(ParseKeyphraseModel(b.Finish(Magic::kKeyphrase).data(), out), Ok);
}

// The cap is 4 MiB exactly: an image of that size is read, one a word or a byte longer is not.
TEST(ModelImages, AnImageOfExactlyTheCapIsAcceptedAndOneLongerIsNot) {
    const AcousticModel model = Fixtures::RandomAcoustic(6);
    const std::vector<uint8_t> plain = SerializeAcousticModel(model);
    // The rest of the cap in an unknown chunk, which parsers skip: 8 bytes of its tag and length.
    auto ofSize = [&](size_t total) {
        ImageView view;
        EXPECT_EQ(ParseImage(plain.data(), view), Ok);
        const size_t payload = total - plain.size() - 8;
        std::vector<uint8_t> image = WithChunk(view, MakeTag("FILL"), std::vector<uint8_t>(payload, 0x5a));
        EXPECT_EQ(image.size(), (total + 3) / 4 * 4);
        return image;
    };
    AcousticModel parsed;
    const std::vector<uint8_t> exact = ofSize(kMaxImageBytes);
    ASSERT_EQ(exact.size(), 4194304u);
    EXPECT_EQ(ParseAcousticModel(exact.data(), parsed), Ok);
    EXPECT_EQ(parsed.trunk.layers.size(), model.trunk.layers.size());
    EXPECT_EQ(ParseAcousticModel(ofSize(kMaxImageBytes + 4).data(), parsed), InvalidImage);
    // A declared size of 4 MiB + 1 over a buffer that long, CRC and all consistent.
    std::vector<uint8_t> byteLonger = exact;
    byteLonger.push_back(0);
    WriteU32(byteLonger, 8, uint32_t(byteLonger.size()));
    Reseal(byteLonger);
    EXPECT_EQ(ParseAcousticModel(byteLonger.data(), parsed), InvalidImage);
}

TEST(ModelImages, NullPointerIsAnArgumentError) {
    KeyphraseModel out;
    EXPECT_EQ(ParseKeyphraseModel(nullptr, out), InvalidArgument);
}

}  // namespace
}  // namespace Kwov

namespace Kwov {
namespace {

TEST(Crc32, FastPathEqualsBitwiseDefinitionForAnyLengthAndSplit) {
    std::vector<uint8_t> data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
    auto bitwise = [](const uint8_t* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    for (size_t n = 0; n <= data.size(); ++n) {
        ASSERT_EQ(crc32_z(0, data.data(), n), bitwise(data.data(), n)) << n;
        ASSERT_EQ(crc32_z(crc32_z(0, data.data(), n / 3), data.data() + n / 3, n - n / 3), bitwise(data.data(), n))
            << n;
    }
}

}  // namespace
}  // namespace Kwov

namespace Kwov {
namespace {

// DETC grew three times: images of every age decode, each later field defaulting when absent,
// and a written gate and speaker distance read back beside the fields before them.
TEST(DetectionChunk, EveryAgeDecodesAndTheGateRoundTrips) {
    DetectionConfig gated;
    gated.holdFrames = 30;
    gated.enrollMinScore = 2.25f;
    gated.userPhraseMin = 5.5f;
    gated.userSpeakerMax = 8.5f;
    const std::vector<uint8_t> bytes = EncodeDetection(gated);
    ASSERT_EQ(bytes.size(), 28u);
    struct Case {
        size_t length;
        bool decodes;
        uint32_t hold;
        float gate;
        float speaker;
    };
    constexpr float kNoGate = DetectionConfig::kNoPhraseGate, kAny = DetectionConfig::kNoSpeakerCheck;
    for (const Case& c : {Case{12, true, 0, kNoGate, kAny}, Case{20, true, 30, kNoGate, kAny},
                          Case{24, true, 30, 5.5f, kAny}, Case{28, true, 30, 5.5f, 8.5f}, Case{16, false, 0, 0, 0},
                          Case{22, false, 0, 0, 0}, Case{26, false, 0, 0, 0}}) {
        DetectionConfig back;
        const bool ok = DecodeDetection(std::span<const uint8_t>(bytes.data(), c.length), back);
        EXPECT_EQ(ok, c.decodes) << c.length;
        if (ok) {
            EXPECT_EQ(back.holdFrames, c.hold) << c.length;
            EXPECT_EQ(back.userPhraseMin, c.gate) << c.length;
            EXPECT_EQ(back.userSpeakerMax, c.speaker) << c.length;
        }
    }
    // A speaker distance alone still writes the gate's place before it; one of 0 or less is refused.
    DetectionConfig speakerOnly;
    speakerOnly.userSpeakerMax = 7.0f;
    DetectionConfig back;
    ASSERT_TRUE(DecodeDetection(EncodeDetection(speakerOnly), back));
    EXPECT_EQ(back.userPhraseMin, kNoGate);
    EXPECT_EQ(back.userSpeakerMax, 7.0f);
    speakerOnly.userSpeakerMax = 0.0f;
    EXPECT_FALSE(DecodeDetection(EncodeDetection(speakerOnly), back));
    DetectionConfig plain;
    EXPECT_EQ(EncodeDetection(plain).size(), 12u);  // nothing later written when unset
}

}  // namespace
}  // namespace Kwov
