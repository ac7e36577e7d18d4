#pragma once

// The five model images of docs/model-formats.md: parsing (validate, then copy into owned
// structures) and serialising. Parsers never read past an image's declared size.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ModelParts.h"
#include "embedding/SecondStageModel.h"
#include "core/Status.h"

namespace Kwov {

struct AcousticModel {
    FrontEndConfig frontEnd;
    VadConfig vad;
    TrunkWeights trunk;
    uint32_t crc = 0;  // the image's CRC field: identifies the trunk templates were made with
};

struct ZNormPopulation {
    ZNormStats stats;
    std::vector<FeatureSegment> impostors;
    bool hasHead = false;
    HeadWeights head;
    DetectionConfig detection;
    // The keyphrase model's second stage, for user models to require the phrase as it does: a
    // copy (populations written before SSRC), or named by its identity (secondSource, not 0) and
    // found by enrolment among the models the engine holds; neither: the detector alone.
    std::shared_ptr<const SecondStageModel> second;
    uint32_t secondSource = 0;
    // The spread of the impostors' speaker profiles, stored so that enrolment need not compute
    // it (empty: not stored).
    std::vector<float> speakerScales;
    // What enrolment derives from the impostors, made when the pack was (empty: not stored),
    // valid only with the acoustic model whose image CRC field it names.
    uint32_t evidenceAcousticCrc = 0;
    uint32_t evidenceDims = 0;  // the width of the trunk the evidence came from
    std::vector<EvidenceSequence> evidence;
};

struct KeyphraseModel {
    HeadWeights head;
    DetectionConfig detection;
    std::string phrase;
    std::shared_ptr<const SecondStageModel> second;  // none: the detector alone
};

struct PhraseModel {
    uint32_t acousticCrc = 0;
    ZNormStats stats;
    UserTemplates templates;
    UserCalibration calibration;
    bool hasHead = false;
    HeadWeights head;
    DetectionConfig detection;
    std::shared_ptr<const SecondStageModel> second;  // the population's; none: the detector alone
    std::optional<UserSpeaker> speaker;              // none: any voice
};

enum PackageKind : uint32_t { PackagePredefined = 1, PackageUser = 2 };

struct LpePackage {
    uint32_t kind = PackagePredefined;
    AcousticModel acoustic;
    ZNormStats stats;
    DetectionConfig detection;
    bool hasHead = false;
    HeadWeights head;
    std::string phrase;
    std::shared_ptr<const SecondStageModel> second;  // none: the detector alone
    UserTemplates templates;                         // user packages only
    UserCalibration calibration;                     // user packages only
    std::optional<UserSpeaker> speaker;              // user packages only; none: any voice
};

// The identity of a second stage stored as these SEMB and SSTG payloads.
uint32_t SecondStageIdentity(std::span<const uint8_t> embedding, std::span<const uint8_t> head);

Status ParseAcousticModel(const void* image, AcousticModel& out);
Status ParseZNormPopulation(const void* image, ZNormPopulation& out);
Status ParseKeyphraseModel(const void* image, KeyphraseModel& out);
Status ParsePhraseModel(const void* image, PhraseModel& out);
Status ParseLpePackage(const void* image, LpePackage& out);

std::vector<uint8_t> SerializeAcousticModel(const AcousticModel& m);
// impostorEncoding: 0 = f32, 1 = int8 with a per-segment scale.
std::vector<uint8_t> SerializeZNormPopulation(const ZNormPopulation& m, uint32_t impostorEncoding = 0);
std::vector<uint8_t> SerializeKeyphraseModel(const KeyphraseModel& m);
std::vector<uint8_t> SerializePhraseModel(const PhraseModel& m);
std::vector<uint8_t> SerializeLpePackage(const LpePackage& m);

// The ZNorm population image naming the keyphrase model's second stage (SSRC, in place of a copy
// of SEMB and SSTG an older one carries) with its DETC userPhraseMin set, its other chunks kept
// byte for byte.
Status WithPhraseEvidence(const void* znormImage, const void* keyphraseImage, float userPhraseMin,
                          std::vector<uint8_t>& out);

// The ZNorm population image with its DETC userSpeakerMax set (the speaker check of the user
// models made from it; DetectionConfig::kNoSpeakerCheck: none), its other chunks kept byte for byte.
Status WithSpeakerCheck(const void* znormImage, float userSpeakerMax, std::vector<uint8_t>& out);

}  // namespace Kwov
