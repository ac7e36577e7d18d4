/*
 * Converts the five kinds of model image to structs and back. Each parser opens the frame, decodes
 * the chunks into a local model, checks that the parts fit together and only then moves it to the
 * output, so a refused image leaves the output as it was. A required chunk that is absent reaches
 * its decoder as an empty span, while an optional one is looked up first and leaves the defaults
 * in place. The serializers gather chunks in an ImageBuilder, and the two With functions edit a
 * population's image so that untouched chunks keep their bytes.
 */
#include "images/Models.h"

#include <zlib.h>

#include <cmath>

#include "images/ChunkCodec.h"
#include "users/SpeakerProfile.h"
#include "images/ImageFrame.h"
#include "images/SharedSecondStages.h"
#include "detector/NetworkShape.h"

namespace Kwov {
namespace {

// A sound image of another kind gets the same answer as a damaged one, so callers cannot tell the
// two apart by status.
Status Open(const void* image, const Tag& expected, ImageView& view) {
    const Status status = ParseImage(image, view);
    if (status != Ok) return status;
    return view.magic == expected ? Ok : InvalidImage;
}

// An absent head is a success with `has` false. When decoding fails `has` is already true, so the
// return value must be looked at first.
bool OptionalHead(const ImageView& view, bool& has, HeadWeights& head) {
    has = view.Has(Tags::kHead);
    return !has || DecodeHead(view.Chunk(Tags::kHead), head);
}

bool OptionalDetection(const ImageView& view, DetectionConfig& detection) {
    return !view.Has(Tags::kDetection) || DecodeDetection(view.Chunk(Tags::kDetection), detection);
}

// An absent phrase leaves the string empty, and the serializers in turn write no chunk for an
// empty phrase.
bool OptionalPhrase(const ImageView& view, std::string& phrase) {
    return !view.Has(Tags::kPhrase) || DecodePhrase(view.Chunk(Tags::kPhrase), phrase);
}

// SEMB and SSTG come together or not at all.
bool OptionalSecondStage(const ImageView& view, std::shared_ptr<const SecondStageModel>& out) {
    const bool embedding = view.Has(Tags::kSpeechEmbedding);
    if (embedding != view.Has(Tags::kSecondStage)) return false;
    // With neither chunk present this succeeds and leaves the pointer null, which callers read as
    // "no second stage".
    if (!embedding) return true;
    const auto embeddingBytes = view.Chunk(Tags::kSpeechEmbedding), headBytes = view.Chunk(Tags::kSecondStage);
    // Computed from the encoded bytes, so the stage can be identified before anything is decoded.
    const uint32_t identity = SecondStageIdentity(embeddingBytes, headBytes);
    // Decoding sits in a callback, so it need not run for a stage that is already shared. The
    // callback captures locals by reference and may therefore run only during this call.
    out = SharedSecondStage(
        embeddingBytes.size(), headBytes.size(), identity, [&]() -> std::shared_ptr<const SecondStageModel> {
            auto m = std::make_shared<SecondStageModel>();
            // Two chunks that decode well alone may still not belong together: the head's window
            // must also slide over this embedding and be within bounds. The null returned
            // otherwise becomes a refusal below.
            if (!DecodeSpeechEmbedding(embeddingBytes, m->embedding) || !DecodeSecondStageHead(headBytes, m->head) ||
                !SlidesOver(m->embedding, m->head.window) || !WindowInBounds(*m))
                return nullptr;
            m->identity = identity;
            // Starts empty; AddSecondStage fills it when the stage is first written.
            m->encoded.chunks = std::make_shared<EncodedSecondStage>();
            return m;
        });
    return out != nullptr;
}

// Adds both chunks or none, which is the pairing OptionalSecondStage insists on.
void AddSecondStage(ImageBuilder& b, const std::shared_ptr<const SecondStageModel>& m) {
    if (!m) return;
    if (const std::shared_ptr<EncodedSecondStage>& encoded = m->encoded.chunks) {
        // Models that share this stage may be serialized on several threads. One of them encodes,
        // the others wait, and later calls find both vectors finished and unchanged.
        std::call_once(encoded->once, [&] {
            encoded->embedding = EncodeSpeechEmbedding(m->embedding);
            encoded->head = EncodeSecondStageHead(m->head);
        });
        // A named vector selects the span overload of Add, so the cached bytes are not copied
        // here. The model must therefore stay alive until the builder's Finish.
        b.Add(Tags::kSpeechEmbedding, encoded->embedding);
        b.Add(Tags::kSecondStage, encoded->head);
        return;
    }
    // Without a cache the encoded vectors are temporaries, which select the overload that moves
    // them into the builder.
    b.Add(Tags::kSpeechEmbedding, EncodeSpeechEmbedding(m->embedding));
    b.Add(Tags::kSecondStage, EncodeSecondStageHead(m->head));
}

// Decodes into a local value, so `out` does not hold a half-read speaker when the chunk is
// refused.
bool OptionalSpeaker(const ImageView& view, std::optional<UserSpeaker>& out) {
    if (!view.Has(Tags::kSpeaker)) return true;
    UserSpeaker v;
    if (!DecodeSpeaker(view.Chunk(Tags::kSpeaker), v)) return false;
    out = std::move(v);
    return true;
}

// Front end and trunk are required; without a voice activity chunk m.vad keeps its defaults.
bool FrontEndAndTrunk(const ImageView& view, AcousticModel& m) {
    return DecodeFrontEnd(view.Chunk(Tags::kFrontEnd), m.frontEnd) && DecodeTrunk(view.Chunk(Tags::kTrunk), m.trunk) &&
           (!view.Has(Tags::kVad) || DecodeVad(view.Chunk(Tags::kVad), m.vad));
}

// Writes the voice activity settings even when they are defaults, so they become explicit in the
// new image.
void AddAcoustic(ImageBuilder& b, const AcousticModel& m) {
    b.Add(Tags::kFrontEnd, EncodeFrontEnd(m.frontEnd));
    b.Add(Tags::kVad, EncodeVad(m.vad));
    b.Add(Tags::kTrunk, EncodeTrunk(m.trunk));
}

}  // namespace

// The second CRC continues from the first, which equals one CRC over both chunks laid end to end.
// Where the first ends does not enter the number, and the order of the two does: head before
// embedding would give another identity.
uint32_t SecondStageIdentity(std::span<const uint8_t> embedding, std::span<const uint8_t> head) {
    return uint32_t(crc32_z(crc32_z(0, embedding.data(), embedding.size()), head.data(), head.size()));
}

Status ParseAcousticModel(const void* image, AcousticModel& out) {
    ImageView view;
    if (const Status s = Open(image, Magic::kAcoustic, view); s != Ok) return s;
    AcousticModel m;
    if (!FrontEndAndTrunk(view, m)) return InvalidImage;
    // ParseImage has already compared this value with the bytes. Phrase models and impostor
    // evidence carry an acoustic CRC of their own.
    m.crc = view.crc;
    out = std::move(m);
    return Ok;
}

Status ParseZNormPopulation(const void* image, ZNormPopulation& out) {
    ImageView view;
    if (const Status s = Open(image, Magic::kZNorm, view); s != Ok) return s;
    ZNormPopulation m;
    if (!DecodeZNormStats(view.Chunk(Tags::kZNormStats), m.stats) ||
        !DecodeImpostors(view.Chunk(Tags::kImpostors), Shape::kFeatures, m.impostors) ||
        !OptionalHead(view, m.hasHead, m.head) || !OptionalDetection(view, m.detection) ||
        !OptionalSecondStage(view, m.second))
        return InvalidImage;
    // A stage named, not copied: one or the other, and only beside the detector it follows.
    if (view.Has(Tags::kSecondStageSource) && (!DecodeU32(view.Chunk(Tags::kSecondStageSource), m.secondSource) ||
                                               m.secondSource == 0 || m.second || !m.hasHead))
        return InvalidImage;
    // The scales need no head beside them, unlike a named second stage.
    if (view.Has(Tags::kSpeakerScales) && !DecodeSpeakerScales(view.Chunk(Tags::kSpeakerScales), m.speakerScales))
        return InvalidImage;
    // Must follow the decoding of the impostors, since the evidence is checked against them: one
    // sequence for each segment, of the same length.
    if (view.Has(Tags::kImpostorEvidence) && !DecodeImpostorEvidence(view.Chunk(Tags::kImpostorEvidence), m.impostors,
                                                                     m.evidenceAcousticCrc, m.evidenceDims, m.evidence))
        return InvalidImage;
    out = std::move(m);
    return Ok;
}

Status ParseKeyphraseModel(const void* image, KeyphraseModel& out) {
    ImageView view;
    if (const Status s = Open(image, Magic::kKeyphrase, view); s != Ok) return s;
    KeyphraseModel m;
    // The head is required here, while a population, a phrase model or a user package may lack
    // one.
    if (!DecodeHead(view.Chunk(Tags::kHead), m.head) || !OptionalDetection(view, m.detection) ||
        !OptionalPhrase(view, m.phrase) || !OptionalSecondStage(view, m.second))
        return InvalidImage;
    out = std::move(m);
    return Ok;
}

Status ParsePhraseModel(const void* image, PhraseModel& out) {
    ImageView view;
    if (const Status s = Open(image, Magic::kPhraseModel, view); s != Ok) return s;
    PhraseModel m;
    // The image names its acoustic model by CRC and does not contain it, so the width checks below
    // compare the parts with each other and not with a trunk.
    if (!DecodeU32(view.Chunk(Tags::kAcousticSource), m.acousticCrc) ||
        !DecodeZNormStats(view.Chunk(Tags::kZNormStats), m.stats) ||
        !DecodeTemplates(view.Chunk(Tags::kTemplates), m.templates) ||
        !DecodeCalibration(view.Chunk(Tags::kCalibration), m.calibration) || !OptionalHead(view, m.hasHead, m.head) ||
        !OptionalDetection(view, m.detection) || !OptionalSecondStage(view, m.second) ||
        !OptionalSpeaker(view, m.speaker))
        return InvalidImage;
    // Templates, center and head all read embeddings of one trunk.
    if (!UserFitsWidth(m.templates, m.calibration, m.templates.dims) ||
        (m.hasHead && m.head.conv.inChannels != m.templates.dims))
        return InvalidImage;
    out = std::move(m);
    return Ok;
}

Status ParseLpePackage(const void* image, LpePackage& out) {
    ImageView view;
    if (const Status s = Open(image, Magic::kPackage, view); s != Ok) return s;
    LpePackage m;
    // A package must carry its detection settings; the other kinds that have them fall back to
    // defaults.
    if (!DecodeU32(view.Chunk(Tags::kKind), m.kind) || !FrontEndAndTrunk(view, m.acoustic) ||
        !DecodeZNormStats(view.Chunk(Tags::kZNormStats), m.stats) ||
        !DecodeDetection(view.Chunk(Tags::kDetection), m.detection) || !OptionalHead(view, m.hasHead, m.head) ||
        !OptionalPhrase(view, m.phrase) || !OptionalSecondStage(view, m.second))
        return InvalidImage;
    // The CRC in the view covers the whole package, so it would not identify the acoustic part
    // alone.
    m.acoustic.crc = 0;
    // The trunk is in the same image, so the head can be checked against it directly.
    if (m.hasHead && !HeadFitsTrunk(m.head, m.acoustic.trunk)) return InvalidImage;
    // The stage must advance in step with the front end's hop. Of the images that carry a stage,
    // only a package has a front end to compare with.
    if (m.second && !StepsBy(*m.second, m.acoustic.frontEnd.hop)) return InvalidImage;
    // A predefined package is nothing without its detector. Templates, calibration or speaker
    // chunks in it are ignored, not refused.
    if (m.kind == PackagePredefined) {
        if (!m.hasHead) return InvalidImage;
    } else if (m.kind == PackageUser) {
        // The second stage only sharpens the detector's evidence: a user model has both or neither.
        if (m.second && !m.hasHead) return InvalidImage;
        // Templates and calibration are required for a user package and must match the trunk's
        // width; the speaker may be absent.
        if (!DecodeTemplates(view.Chunk(Tags::kTemplates), m.templates) ||
            !DecodeCalibration(view.Chunk(Tags::kCalibration), m.calibration) || !OptionalSpeaker(view, m.speaker) ||
            !UserFitsWidth(m.templates, m.calibration, TrunkWidth(m.acoustic.trunk)))
            return InvalidImage;
    } else {
        // A kind other than these two is refused, even if its chunks decode.
        return InvalidImage;
    }
    out = std::move(m);
    return Ok;
}

std::vector<uint8_t> SerializeAcousticModel(const AcousticModel& m) {
    ImageBuilder b;
    AddAcoustic(b, m);
    return b.Finish(Magic::kAcoustic);
}

std::vector<uint8_t> SerializeZNormPopulation(const ZNormPopulation& m, uint32_t impostorEncoding) {
    ImageBuilder b;
    b.Add(Tags::kZNormStats, EncodeZNormStats(m.stats));
    b.Add(Tags::kImpostors, EncodeImpostors(m.impostors, Shape::kFeatures, impostorEncoding));
    // Detection settings go out only together with the head, so those of a population without one
    // are not written.
    if (m.hasHead) {
        b.Add(Tags::kHead, EncodeHead(m.head));
        b.Add(Tags::kDetection, EncodeDetection(m.detection));
    }
    AddSecondStage(b, m.second);
    // Keeps the parser's either-or rule: a stage carried in full goes before a name, and 0 means
    // there is no name to write.
    if (!m.second && m.secondSource != 0) b.Add(Tags::kSecondStageSource, EncodeU32(m.secondSource));
    if (!m.speakerScales.empty()) b.Add(Tags::kSpeakerScales, EncodeSpeakerScales(m.speakerScales));
    // The acoustic CRC and the width travel inside the evidence chunk, so without evidence neither
    // is stored.
    if (!m.evidence.empty())
        b.Add(Tags::kImpostorEvidence, EncodeImpostorEvidence(m.evidenceAcousticCrc, m.evidenceDims, m.evidence));
    return b.Finish(Magic::kZNorm);
}

std::vector<uint8_t> SerializeKeyphraseModel(const KeyphraseModel& m) {
    ImageBuilder b;
    b.Add(Tags::kHead, EncodeHead(m.head));
    b.Add(Tags::kDetection, EncodeDetection(m.detection));
    if (!m.phrase.empty()) b.Add(Tags::kPhrase, EncodePhrase(m.phrase));
    AddSecondStage(b, m.second);
    return b.Finish(Magic::kKeyphrase);
}

// Head and speaker are written only when present; the detection settings are written in either
// case.
std::vector<uint8_t> SerializePhraseModel(const PhraseModel& m) {
    ImageBuilder b;
    b.Add(Tags::kAcousticSource, EncodeU32(m.acousticCrc));
    b.Add(Tags::kZNormStats, EncodeZNormStats(m.stats));
    b.Add(Tags::kTemplates, EncodeTemplates(m.templates));
    b.Add(Tags::kCalibration, EncodeCalibration(m.calibration));
    if (m.hasHead) b.Add(Tags::kHead, EncodeHead(m.head));
    b.Add(Tags::kDetection, EncodeDetection(m.detection));
    AddSecondStage(b, m.second);
    if (m.speaker) b.Add(Tags::kSpeaker, EncodeSpeaker(*m.speaker));
    return b.Finish(Magic::kPhraseModel);
}

std::vector<uint8_t> SerializeLpePackage(const LpePackage& m) {
    ImageBuilder b;
    b.Add(Tags::kKind, EncodeU32(m.kind));
    AddAcoustic(b, m.acoustic);
    b.Add(Tags::kZNormStats, EncodeZNormStats(m.stats));
    // Written for both kinds, because ParseLpePackage refuses a package without it.
    b.Add(Tags::kDetection, EncodeDetection(m.detection));
    if (m.hasHead) b.Add(Tags::kHead, EncodeHead(m.head));
    if (!m.phrase.empty()) b.Add(Tags::kPhrase, EncodePhrase(m.phrase));
    AddSecondStage(b, m.second);
    // What a predefined model holds in these fields is left out, in line with the parser, which
    // does not read them for that kind.
    if (m.kind == PackageUser) {
        b.Add(Tags::kTemplates, EncodeTemplates(m.templates));
        b.Add(Tags::kCalibration, EncodeCalibration(m.calibration));
        if (m.speaker) b.Add(Tags::kSpeaker, EncodeSpeaker(*m.speaker));
    }
    return b.Finish(Magic::kPackage);
}

// Makes a population refer to the second stage of a keyphrase model by identity and stores the
// phrase threshold in its detection settings. The result is the population's own image with those
// chunks changed, so impostors and evidence are not encoded a second time.
Status WithPhraseEvidence(const void* znormImage, const void* keyphraseImage, float userPhraseMin,
                          std::vector<uint8_t>& out) {
    ZNormPopulation znorm;
    KeyphraseModel keyphrase;
    ImageView keyView, view;
    if (const Status s = ParseZNormPopulation(znormImage, znorm); s != Ok) return s;
    if (const Status s = ParseKeyphraseModel(keyphraseImage, keyphrase); s != Ok) return s;
    if (const Status s = ParseImage(keyphraseImage, keyView); s != Ok) return s;
    // Both images are sound at this point but may lack what is needed: a stage to name, and a
    // head, without which the parser refuses a named stage.
    if (!keyphrase.second || !znorm.hasHead || !std::isfinite(userPhraseMin)) return InvalidArgument;
    if (const Status s = ParseImage(znormImage, view); s != Ok) return s;
    // The copy an older population carries gives way to the name.
    std::vector<uint8_t> image = WithoutChunk(view, Tags::kSpeechEmbedding);
    // Each edit returns a new buffer while the view still points into the old one, so the view is
    // parsed again before the next edit. This image may hold SSTG without SEMB; ParseImage accepts
    // that because it checks the frame alone, whereas ParseZNormPopulation would not.
    if (const Status s = ParseImage(image.data(), view); s != Ok) return s;
    // The new image is complete before the assignment releases the old buffer that the view reads
    // from.
    image = WithoutChunk(view, Tags::kSecondStage);
    if (const Status s = ParseImage(image.data(), view); s != Ok) return s;
    // The parser refuses a name beside a carried stage, so both chunks of the copy had to go
    // first.
    image = WithChunk(view, Tags::kSecondStageSource, EncodeU32(keyphrase.second->identity));
    if (const Status s = ParseImage(image.data(), view); s != Ok) return s;
    // Starts from the parsed settings, so the other detection fields keep their values, or their
    // defaults if the population had no such chunk.
    DetectionConfig detection = znorm.detection;
    detection.userPhraseMin = userPhraseMin;
    out = WithChunk(view, Tags::kDetection, EncodeDetection(detection));
    // The last edit is not parsed again, so its size is checked here. On TooLarge `out` already
    // holds the oversized image.
    return out.size() <= kMaxImageBytes ? Ok : TooLarge;
}

// Stores the speaker limit in a population together with the scales that go with it. Passing
// kNoSpeakerCheck stores that value and removes the scales; another limit has them computed anew
// from the decoded impostors, replacing older ones.
Status WithSpeakerCheck(const void* znormImage, float userSpeakerMax, std::vector<uint8_t>& out) {
    ZNormPopulation znorm;
    ImageView view;
    if (const Status s = ParseZNormPopulation(znormImage, znorm); s != Ok) return s;
    // Zero and negative limits are refused along with NaN and infinity.
    if (!znorm.hasHead || !std::isfinite(userSpeakerMax) || !(userSpeakerMax > 0.0f)) return InvalidArgument;
    if (const Status s = ParseImage(znormImage, view); s != Ok) return s;
    DetectionConfig detection = znorm.detection;
    detection.userSpeakerMax = userSpeakerMax;
    std::vector<uint8_t> image = WithChunk(view, Tags::kDetection, EncodeDetection(detection));
    // Parsed again so that the next edit starts from the image with the new detection settings,
    // not from the caller's.
    if (const Status s = ParseImage(image.data(), view); s != Ok) return s;
    // The scales come from the impostors alone, so they are stored beside them once.
    out = userSpeakerMax == DetectionConfig::kNoSpeakerCheck
              ? WithoutChunk(view, Tags::kSpeakerScales)
              : WithChunk(view, Tags::kSpeakerScales,
                          EncodeSpeakerScales(SpeakerScales(znorm.impostors, Shape::kFeatures)));
    return out.size() <= kMaxImageBytes ? Ok : TooLarge;
}

}  // namespace Kwov
