#pragma once

// The models hosts set on sessions (keyphrase models, phrase models, packages), decoded once:
// sessions that set the same bytes again, or others that set them, share the decoded model
// instead of reading, checking and reordering the image anew (KnownImage.h tells them apart; a
// package's bytes, kept for its sessions to hand out, serve for that too); the few set lately
// are kept.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "images/ImageFrame.h"
#include "images/KnownImage.h"
#include "images/Models.h"
#include "core/Status.h"

namespace Kwov {

struct DecodedImage {
    Tag magic{};
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // kept for packages (their own copy is handed out)
    std::shared_ptr<const KeyphraseModel> keyphrase;
    std::shared_ptr<const PhraseModel> phrase;
    std::shared_ptr<const LpePackage> package;
    // A package's acoustic model, shared with the package it belongs to.
    std::shared_ptr<const AcousticModel> PackageAcoustic() const {
        return package ? std::shared_ptr<const AcousticModel>(package, &package->acoustic) : nullptr;
    }
};

// Decodes an image of one of the three kinds without keeping it (InvalidImage for any other kind).
Status DecodeModelImage(const void* image, std::shared_ptr<const DecodedImage>& out);

class DecodedImages {
public:
    // One per model that hosts alternate between, a pack's and a user's per language.
    static constexpr size_t kKept = 4;

    // The image decoded before, or decoded now and kept; its status when it does not decode.
    Status Decode(const void* image, std::shared_ptr<const DecodedImage>& out);
    // The second stage of this identity that a kept model carries; null: none does.
    std::shared_ptr<const SecondStageModel> SecondStage(uint32_t identity) const;

private:
    struct Kept {
        KnownImage known;
        std::shared_ptr<const DecodedImage> decoded;
    };
    std::deque<Kept> kept_;  // newest first
};

}  // namespace Kwov
