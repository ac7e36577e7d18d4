#pragma once

// Payload encoding of each chunk kind. Decoders validate every field they read and answer
// false for anything malformed; encoders write exactly what decoders accept.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "images/ImageFrame.h"
#include "core/ModelParts.h"
#include "embedding/SecondStageModel.h"

namespace Kwov {

namespace Tags {
constexpr Tag kFrontEnd = MakeTag("FRNT");
constexpr Tag kVad = MakeTag("VADC");
constexpr Tag kTrunk = MakeTag("TRNK");
constexpr Tag kHead = MakeTag("HEAD");
constexpr Tag kDetection = MakeTag("DETC");
constexpr Tag kPhrase = MakeTag("PHRS");
constexpr Tag kZNormStats = MakeTag("ZNST");
constexpr Tag kImpostors = MakeTag("IMPS");
constexpr Tag kImpostorEvidence = MakeTag("IMPE");
constexpr Tag kKind = MakeTag("KIND");
constexpr Tag kAcousticSource = MakeTag("ASRC");
constexpr Tag kTemplates = MakeTag("UTMP");
constexpr Tag kCalibration = MakeTag("UCAL");
constexpr Tag kSpeechEmbedding = MakeTag("SEMB");
constexpr Tag kSecondStage = MakeTag("SSTG");
constexpr Tag kSecondStageSource = MakeTag("SSRC");
constexpr Tag kSpeaker = MakeTag("USPK");
constexpr Tag kSpeakerScales = MakeTag("SPKS");
}  // namespace Tags

constexpr uint32_t kMaxPhraseBytes = 256;
constexpr uint32_t kMaxImpostorSegments = 256;
constexpr uint32_t kMaxSegmentFrames = 1000;
constexpr uint32_t kMaxTemplates = 16;
constexpr uint32_t kMaxTemplateFrames = 1000;

bool DecodeFrontEnd(std::span<const uint8_t> p, FrontEndConfig& out);
std::vector<uint8_t> EncodeFrontEnd(const FrontEndConfig& v);

bool DecodeVad(std::span<const uint8_t> p, VadConfig& out);
std::vector<uint8_t> EncodeVad(const VadConfig& v);

bool DecodeTrunk(std::span<const uint8_t> p, TrunkWeights& out);
std::vector<uint8_t> EncodeTrunk(const TrunkWeights& v);

bool DecodeHead(std::span<const uint8_t> p, HeadWeights& out);
std::vector<uint8_t> EncodeHead(const HeadWeights& v);

bool DecodeDetection(std::span<const uint8_t> p, DetectionConfig& out);
std::vector<uint8_t> EncodeDetection(const DetectionConfig& v);

bool DecodePhrase(std::span<const uint8_t> p, std::string& out);
std::vector<uint8_t> EncodePhrase(const std::string& v);

bool DecodeZNormStats(std::span<const uint8_t> p, ZNormStats& out);
std::vector<uint8_t> EncodeZNormStats(const ZNormStats& v);

// Impostor segments, decoded to float features with `bands` values per frame.
bool DecodeImpostors(std::span<const uint8_t> p, uint32_t bands, std::vector<FeatureSegment>& out);
// encoding 1 = int8 with a per-segment scale; anything else is written as f32 (encoding 0).
std::vector<uint8_t> EncodeImpostors(const std::vector<FeatureSegment>& v, uint32_t bands, uint32_t encoding);

// The impostor evidence of a ZNorm population: one sequence per segment of `impostors`, each
// as long as its segment, embeddings of `dims` values (the width of the trunk they came from).
// The unit embeddings are stored as 16-bit steps of 1/32767 (EvidenceComponent gives the value
// a component is held as).
bool DecodeImpostorEvidence(std::span<const uint8_t> p, const std::vector<FeatureSegment>& impostors,
                            uint32_t& acousticCrc, uint32_t& dims, std::vector<EvidenceSequence>& out);
std::vector<uint8_t> EncodeImpostorEvidence(uint32_t acousticCrc, uint32_t dims,
                                            const std::vector<EvidenceSequence>& v);

// A unit embedding's component on the stored grid: evidence is computed on it too, so that stored
// and computed evidence are the same numbers.
float EvidenceComponent(float value);

bool DecodeU32(std::span<const uint8_t> p, uint32_t& out);
std::vector<uint8_t> EncodeU32(uint32_t v);

bool DecodeTemplates(std::span<const uint8_t> p, UserTemplates& out);
std::vector<uint8_t> EncodeTemplates(const UserTemplates& v);

bool DecodeCalibration(std::span<const uint8_t> p, UserCalibration& out);
std::vector<uint8_t> EncodeCalibration(const UserCalibration& v);

// The scales alone (SPKS): kDims floats, each above 0.
bool DecodeSpeakerScales(std::span<const uint8_t> p, std::vector<float>& out);
std::vector<uint8_t> EncodeSpeakerScales(const std::vector<float>& v);

bool DecodeSpeaker(std::span<const uint8_t> p, UserSpeaker& out);
std::vector<uint8_t> EncodeSpeaker(const UserSpeaker& v);

// The speech embedding (SEMB) and the second stage's head (SSTG); both decoders also run the
// models' Validate, so what they give the runtime is safe to run.
bool DecodeSpeechEmbedding(std::span<const uint8_t> p, EmbeddingModel& out);
std::vector<uint8_t> EncodeSpeechEmbedding(const EmbeddingModel& v);
bool DecodeSecondStageHead(std::span<const uint8_t> p, SecondStageHead& out);
std::vector<uint8_t> EncodeSecondStageHead(const SecondStageHead& v);

}  // namespace Kwov
