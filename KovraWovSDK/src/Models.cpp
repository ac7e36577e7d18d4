/*
 * Converts between model images and the structs the engine works with. Each Parse function opens
 * the image, checks its magic, decodes the chunks into a local struct and moves that to the caller
 * only at the end, so a refused image leaves the caller's struct as it was. Each Serialize
 * function adds chunks to a builder and finishes it with the magic its Parse counterpart expects.
 * The acoustic part is shared: it is read and written by the same helpers for an acoustic image
 * and for a package.
 */
#include "Models.h"

#include "ChunkCodec.h"
#include "ImageFrame.h"

namespace kwov {
namespace {

// Errors of the frame itself are passed on as they are; a sound frame of another model type
// becomes InvalidImage.
Status Open(const void* image, const Tag& expected, ImageView& view) {
    const Status status = ParseImage(image, view);
    if (status != Ok) return status;
    return view.magic == expected ? Ok : InvalidImage;
}

// Absence is success with has set to false. Only a head that is present and does not decode fails.
bool OptionalHead(const ImageView& view, bool& has, HeadWeights& head) {
    has = view.Has(tag::kHead);
    return !has || DecodeHead(view.Chunk(tag::kHead), head);
}

// Without the chunk, detection keeps the values the caller's struct was built with.
bool OptionalDetection(const ImageView& view, DetectionConfig& detection) {
    return !view.Has(tag::kDetection) || DecodeDetection(view.Chunk(tag::kDetection), detection);
}

bool OptionalPhrase(const ImageView& view, std::string& phrase) {
    return !view.Has(tag::kPhrase) || DecodePhrase(view.Chunk(tag::kPhrase), phrase);
}

// The VAD chunk may be missing on reading, while AddAcoustic writes it every time, so an image
// without one gains the default settings when it is parsed and serialised again.
bool FrontEndAndTrunk(const ImageView& view, AcousticModel& m) {
    return DecodeFrontEnd(view.Chunk(tag::kFrontEnd), m.frontEnd) && DecodeTrunk(view.Chunk(tag::kTrunk), m.trunk) &&
           (!view.Has(tag::kVad) || DecodeVad(view.Chunk(tag::kVad), m.vad));
}

void AddAcoustic(ImageBuilder& b, const AcousticModel& m) {
    b.Add(tag::kFrontEnd, EncodeFrontEnd(m.frontEnd));
    b.Add(tag::kVad, EncodeVad(m.vad));
    b.Add(tag::kTrunk, EncodeTrunk(m.trunk));
}

}  // namespace

Status ParseAcousticModel(const void* image, AcousticModel& out) {
    ImageView view;
    if (const Status s = Open(image, magic::kAcoustic, view); s != Ok) return s;
    AcousticModel m;
    if (!FrontEndAndTrunk(view, m)) return InvalidImage;
    // Phrase models name their acoustic model by this CRC, so it has to travel with the decoded
    // model.
    m.crc = view.crc;
    out = std::move(m);
    return Ok;
}

Status ParseZNormPopulation(const void* image, ZNormPopulation& out) {
    ImageView view;
    if (const Status s = Open(image, magic::kZNorm, view); s != Ok) return s;
    ZNormPopulation m;
    if (!DecodeZNormStats(view.Chunk(tag::kZNormStats), m.stats) ||
        !DecodeImpostors(view.Chunk(tag::kImpostors), shape::kFeatures, m.impostors) ||
        !OptionalHead(view, m.hasHead, m.head) || !OptionalDetection(view, m.detection))
        return InvalidImage;
    // Has to come after the impostors, because the evidence is decoded against them.
    if (view.Has(tag::kImpostorEvidence) && !DecodeImpostorEvidence(view.Chunk(tag::kImpostorEvidence), m.impostors,
                                                                    m.evidenceAcousticCrc, m.evidence))
        return InvalidImage;
    out = std::move(m);
    return Ok;
}

Status ParseKeyphraseModel(const void* image, KeyphraseModel& out) {
    ImageView view;
    if (const Status s = Open(image, magic::kKeyphrase, view); s != Ok) return s;
    KeyphraseModel m;
    if (!DecodeHead(view.Chunk(tag::kHead), m.head) || !OptionalDetection(view, m.detection) ||
        !OptionalPhrase(view, m.phrase))
        return InvalidImage;
    out = std::move(m);
    return Ok;
}

// Carries its own score statistics and the CRC of its acoustic model, so no population is needed
// to use it.
Status ParsePhraseModel(const void* image, PhraseModel& out) {
    ImageView view;
    if (const Status s = Open(image, magic::kPhraseModel, view); s != Ok) return s;
    PhraseModel m;
    if (!DecodeU32(view.Chunk(tag::kAcousticSource), m.acousticCrc) ||
        !DecodeZNormStats(view.Chunk(tag::kZNormStats), m.stats) ||
        !DecodeTemplates(view.Chunk(tag::kTemplates), m.templates) ||
        !DecodeCalibration(view.Chunk(tag::kCalibration), m.calibration) || !OptionalHead(view, m.hasHead, m.head) ||
        !OptionalDetection(view, m.detection))
        return InvalidImage;
    out = std::move(m);
    return Ok;
}

Status ParseLpePackage(const void* image, LpePackage& out) {
    ImageView view;
    if (const Status s = Open(image, magic::kPackage, view); s != Ok) return s;
    LpePackage m;
    if (!DecodeU32(view.Chunk(tag::kKind), m.kind) || !FrontEndAndTrunk(view, m.acoustic) ||
        !DecodeZNormStats(view.Chunk(tag::kZNormStats), m.stats) ||
        !DecodeDetection(view.Chunk(tag::kDetection), m.detection) || !OptionalHead(view, m.hasHead, m.head) ||
        !OptionalPhrase(view, m.phrase))
        return InvalidImage;
    // The CRC in view belongs to the whole package; no acoustic image stands behind this part that
    // a CRC could name.
    m.acoustic.crc = 0;
    // A predefined package has only its head to detect with, so the head is required there. A user
    // package detects with templates and their calibration, and its head stays optional.
    if (m.kind == PackagePredefined) {
        if (!m.hasHead) return InvalidImage;
    } else if (m.kind == PackageUser) {
        if (!DecodeTemplates(view.Chunk(tag::kTemplates), m.templates) ||
            !DecodeCalibration(view.Chunk(tag::kCalibration), m.calibration))
            return InvalidImage;
    } else {
        return InvalidImage;
    }
    out = std::move(m);
    return Ok;
}

std::vector<uint8_t> SerializeAcousticModel(const AcousticModel& m) {
    ImageBuilder b;
    AddAcoustic(b, m);
    return b.Finish(magic::kAcoustic);
}

std::vector<uint8_t> SerializeZNormPopulation(const ZNormPopulation& m, uint32_t impostorEncoding) {
    ImageBuilder b;
    b.Add(tag::kZNormStats, EncodeZNormStats(m.stats));
    b.Add(tag::kImpostors, EncodeImpostors(m.impostors, shape::kFeatures, impostorEncoding));
    // Detection settings are written only along with a head; a population without one comes back
    // with the defaults.
    if (m.hasHead) {
        b.Add(tag::kHead, EncodeHead(m.head));
        b.Add(tag::kDetection, EncodeDetection(m.detection));
    }
    if (!m.evidence.empty())
        b.Add(tag::kImpostorEvidence, EncodeImpostorEvidence(m.evidenceAcousticCrc, m.evidence));
    return b.Finish(magic::kZNorm);
}

std::vector<uint8_t> SerializeKeyphraseModel(const KeyphraseModel& m) {
    ImageBuilder b;
    b.Add(tag::kHead, EncodeHead(m.head));
    b.Add(tag::kDetection, EncodeDetection(m.detection));
    // An empty phrase is stored as no chunk, which parses back to an empty string.
    if (!m.phrase.empty()) b.Add(tag::kPhrase, EncodePhrase(m.phrase));
    return b.Finish(magic::kKeyphrase);
}

std::vector<uint8_t> SerializePhraseModel(const PhraseModel& m) {
    ImageBuilder b;
    b.Add(tag::kAcousticSource, EncodeU32(m.acousticCrc));
    b.Add(tag::kZNormStats, EncodeZNormStats(m.stats));
    b.Add(tag::kTemplates, EncodeTemplates(m.templates));
    b.Add(tag::kCalibration, EncodeCalibration(m.calibration));
    if (m.hasHead) b.Add(tag::kHead, EncodeHead(m.head));
    b.Add(tag::kDetection, EncodeDetection(m.detection));
    return b.Finish(magic::kPhraseModel);
}

std::vector<uint8_t> SerializeLpePackage(const LpePackage& m) {
    ImageBuilder b;
    b.Add(tag::kKind, EncodeU32(m.kind));
    AddAcoustic(b, m.acoustic);
    b.Add(tag::kZNormStats, EncodeZNormStats(m.stats));
    b.Add(tag::kDetection, EncodeDetection(m.detection));
    if (m.hasHead) b.Add(tag::kHead, EncodeHead(m.head));
    if (!m.phrase.empty()) b.Add(tag::kPhrase, EncodePhrase(m.phrase));
    // Has to mirror the parser, which demands these two chunks for this kind and ignores them for
    // the predefined one.
    if (m.kind == PackageUser) {
        b.Add(tag::kTemplates, EncodeTemplates(m.templates));
        b.Add(tag::kCalibration, EncodeCalibration(m.calibration));
    }
    return b.Finish(magic::kPackage);
}

}  // namespace kwov
