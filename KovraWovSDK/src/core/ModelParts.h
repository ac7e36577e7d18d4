#pragma once

// The parts models are made of, as the engine holds them after parsing. Defaults are the
// values docs/model-formats.md gives for optional chunks and the tools' default front end.

#include <cstdint>
#include <string>
#include <vector>

namespace Kwov {

// The bounds of the network shapes models may have (NetworkShape.h holds the rules); the
// width and the dilations are the models' own.
namespace Shape {
constexpr uint32_t kFeatures = 40;
constexpr uint32_t kKernel = 3;
constexpr uint32_t kMaxTrunkLayers = 8;
constexpr uint32_t kMinChannels = 8;
constexpr uint32_t kMaxChannels = 256;
constexpr uint32_t kMaxReceptiveField = 1024;
}  // namespace Shape

// Hops a front end may take: 5 to 100 ms. Every frame runs the whole network, so a hop far below
// the tools' 160 costs that much more time and gives the detector nothing it was trained on.
namespace FrontEndBounds {
constexpr uint32_t kMinHop = 80;
constexpr uint32_t kMaxHop = 1600;
}  // namespace FrontEndBounds

struct FrontEndConfig {
    uint32_t sampleRate = 16000;
    uint32_t hop = 160;
    uint32_t window = 400;
    uint32_t fftSize = 512;
    uint32_t melBands = Shape::kFeatures;
    float melLowHz = 60.0f;
    float melHighHz = 7600.0f;
    float logFloor = 1e-6f;
    float normTimeConstant = 300.0f;
    float normPriorFrames = 10.0f;
    std::vector<float> normStart = std::vector<float>(Shape::kFeatures, 0.0f);
    // 0: every frame moves the running mean and features are unbounded. Above 0: log energies
    // are floored normRange below the loudest band's mean, the first loud frame sets the mean,
    // and only frames whose loudest band is normRange above the log floor move it, so neither
    // the input level nor digital silence changes the features.
    float normRange = 0.0f;
};

struct VadConfig {
    float thresholdDb = 9.0f;
    float minSpeechDb = -55.0f;
    float floorRiseDb = 0.02f;
    float floorFall = 0.3f;
    float floorMinDb = -90.0f;
    uint32_t hangoverFrames = 15;
};

enum ConvFlags : uint32_t { ConvRelu = 1, ConvResidual = 2 };

struct ConvLayerWeights {
    uint32_t inChannels = 0;
    uint32_t outChannels = 0;
    uint32_t kernel = 0;
    uint32_t dilation = 0;
    uint32_t flags = 0;
    std::vector<float> weights;  // [out][in][k]
    std::vector<float> bias;     // [out]
};

struct LinearWeights {
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    std::vector<float> weights;  // [out][in]
    std::vector<float> bias;     // [out]
};

struct TrunkWeights {
    std::vector<ConvLayerWeights> layers;
};

struct HeadWeights {
    ConvLayerWeights conv;
    LinearWeights linear;
};

struct DetectionConfig {
    uint32_t smoothingFrames = 1;
    uint32_t refractoryFrames = 100;
    uint32_t flushTailFrames = 20;
    // The reported score is the highest of the latest holdFrames scores (0 or 1: none), so a
    // score that crossed a threshold stays above it while a host reads on.
    uint32_t holdFrames = 0;
    // An enrolment take whose detector score never reaches this is refused as not the phrase.
    float enrollMinScore = kNoEnrollCheck;
    static constexpr float kNoEnrollCheck = -1e30f;
    // A user model fires only where the pack's own phrase evidence (the keyphrase score of the
    // detector and the second stage the population names or carries) reaches this; none: no gate.
    float userPhraseMin = kNoPhraseGate;
    static constexpr float kNoPhraseGate = -1e30f;
    // A user model made from a population with this also fires only where the voice of the last
    // stretch is within this distance of its takes' (UserSpeaker); none: any voice. Present only
    // after userPhraseMin.
    float userSpeakerMax = kNoSpeakerCheck;
    static constexpr float kNoSpeakerCheck = 1e30f;
};

struct ZNormStats {
    float mu = 0.0f;
    float sigma = 1.0f;
    uint32_t kind = 1;
    uint32_t count = 0;
};

// Features of one impostor segment, frames x bands, row-major.
struct FeatureSegment {
    uint32_t frames = 0;
    std::vector<float> values;
};

// Unit embeddings (full rate, frames x dims) and detector z per frame of one impostor segment.
struct EvidenceSequence {
    std::vector<float> unit;
    std::vector<float> zDet;
};

struct UserTemplates {
    uint32_t dims = 0;
    std::vector<std::vector<float>> templates;  // each frames x dims, unit-length rows
};

// The voice of a user's takes (SpeakerProfile.h), with the scales it is compared in and how far
// a stretch's voice may lie from it.
struct UserSpeaker {
    std::vector<float> reference;
    std::vector<float> scales;
    float maxDistance = 0.0f;
};

struct UserCalibration {
    float dtwMu = 0.0f;
    float dtwSigma = 1.0f;
    float combMu = 0.0f;
    float combSigma = 1.0f;
    float dtwWeight = 1.0f;
    float detWeight = 0.0f;
    uint32_t detWindowFrames = 15;
    float stepPenalty = 0.1f;
    std::vector<float> looScores;
    // Mean unit embedding of impostor speech, removed before matching (empty: none), so that
    // cosine similarity compares what differs between sounds rather than what all share.
    std::vector<float> center;
};

}  // namespace Kwov
