/*
 * Turns impostor feature segments into unit trunk embeddings and packs them into a population
 * image, so that a later reader can fetch them instead of computing them. WithImpostorEvidence
 * parses both images, runs ComputeEvidence and adds the result as a chunk labelled with the
 * acoustic model's CRC and trunk width. StoredEvidence hands the stored embeddings out only when
 * both labels match the model in use.
 */
#include "users/ImpostorEvidence.h"

#include "images/ChunkCodec.h"
#include "images/ImageFrame.h"
#include "detector/Network.h"
#include "detector/NetworkShape.h"
#include "users/UserScorer.h"

namespace Kwov {

std::vector<EvidenceSequence> ComputeEvidence(const AcousticModel& acoustic, const ZNormPopulation& znorm) {
    const Trunk trunk(acoustic.trunk);
    const uint32_t bands = acoustic.frontEnd.melBands;
    std::vector<EvidenceSequence> all;
    for (const auto& segment : znorm.impostors) {
        // Column-major map over values stored frame after frame: each column is one frame's bands,
        // and each embedding column is one output frame.
        const Eigen::Map<const Eigen::MatrixXf> features(segment.values.data(), bands, segment.frames);
        const Eigen::MatrixXf embeddings = trunk.Apply(features);
        EvidenceSequence out;
        out.unit.resize(size_t(embeddings.size()));
        for (Eigen::Index t = 0; t < embeddings.cols(); ++t)
            Eigen::Map<Eigen::VectorXf>(out.unit.data() + t * embeddings.rows(), embeddings.rows()) =
                UnitVector(embeddings.col(t));
        // On the grid the pack stores, so computed and stored evidence agree exactly.
        for (float& component : out.unit) component = EvidenceComponent(component);
        // Calibration needs only the template similarity of impostor speech: no detector here.
        out.zDet.assign(segment.frames, 0.0f);
        all.push_back(std::move(out));
    }
    return all;
}

std::shared_ptr<const std::vector<EvidenceSequence>> StoredEvidence(
    const std::shared_ptr<const AcousticModel>& acoustic, const std::shared_ptr<const ZNormPopulation>& znorm) {
    // Embeddings depend on the trunk that made them, so evidence from another acoustic model
    // counts as absent.
    if (!acoustic || !znorm || znorm->evidence.empty() || znorm->evidenceAcousticCrc != acoustic->crc ||
        znorm->evidenceDims != TrunkWidth(acoustic->trunk))
        return nullptr;
    // An aliasing pointer: it points at the evidence but shares ownership of the whole population,
    // which stays alive as long as the result is held, without a copy.
    return {znorm, &znorm->evidence};
}

Status WithImpostorEvidence(const void* acousticImage, const void* znormImage, std::vector<uint8_t>& out) {
    AcousticModel acoustic;
    if (const Status s = ParseAcousticModel(acousticImage, acoustic); s != Ok) return s;
    // Any earlier evidence is left out first: it is replaced, whatever it was.
    ImageView given;
    if (const Status s = ParseImage(znormImage, given); s != Ok) return s;
    const std::vector<uint8_t> base = WithoutChunk(given, Tags::kImpostorEvidence);
    ZNormPopulation znorm;
    ImageView view;
    if (const Status s = ParseZNormPopulation(base.data(), znorm); s != Ok) return s;
    if (const Status s = ParseImage(base.data(), view); s != Ok) return s;
    const std::vector<uint8_t> payload =
        EncodeImpostorEvidence(acoustic.crc, TrunkWidth(acoustic.trunk), ComputeEvidence(acoustic, znorm));
    out = WithChunk(view, Tags::kImpostorEvidence, payload);
    // The size is checked after the image is built, so out is filled even when TooLarge is
    // returned; go by the status.
    return out.size() <= kMaxImageBytes ? Ok : TooLarge;
}

}  // namespace Kwov
