/*
 * Turns a model image into a shared, read-only decoded model and keeps the ones used last. A
 * lookup compares the image with the kept entries first; a hit moves to the front, while a miss is
 * parsed, put in front and may push out the last entry. A model dropped from the list lives on as
 * long as a caller holds its pointer. The list is changed without a lock here, so calls on one
 * object must not overlap.
 */
#include "images/DecodedImages.h"

#include <algorithm>
#include <iterator>

namespace Kwov {
namespace {

// Takes the length from the image's own header, so a parse must have accepted the image first.
std::vector<uint8_t> CopyOf(const void* image) {
    const auto* bytes = static_cast<const uint8_t*>(image);
    return {bytes, bytes + DeclaredSize(image)};
}

}  // namespace

Status DecodeModelImage(const void* image, std::shared_ptr<const DecodedImage>& out) {
    auto d = std::make_shared<DecodedImage>();
    if (!PeekMagic(image, d->magic)) return InvalidArgument;
    // Remains the answer for a magic without a branch below, such as an acoustic model's.
    Status s = InvalidImage;
    if (d->magic == Magic::kKeyphrase) {
        auto m = std::make_shared<KeyphraseModel>();
        s = ParseKeyphraseModel(image, *m);
        d->keyphrase = std::move(m);
    } else if (d->magic == Magic::kPhraseModel) {
        auto m = std::make_shared<PhraseModel>();
        s = ParsePhraseModel(image, *m);
        d->phrase = std::move(m);
    } else if (d->magic == Magic::kPackage) {
        auto m = std::make_shared<LpePackage>();
        s = ParseLpePackage(image, *m);
        d->package = std::move(m);
        if (s == Ok) d->bytes = std::make_shared<const std::vector<uint8_t>>(CopyOf(image));
    }
    if (s != Ok) return s;
    out = std::move(d);
    return Ok;
}

Status DecodedImages::Decode(const void* image, std::shared_ptr<const DecodedImage>& out) {
    Tag magic{};
    if (!PeekMagic(image, magic)) return InvalidArgument;
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (!it->known.Matches(image)) continue;
        out = it->decoded;
        // Moves the hit to the front and shifts the newer entries back by one: A B C with a hit on
        // C becomes C A B. The result is taken before this, since afterwards the iterator's place
        // holds another entry.
        std::rotate(kept_.begin(), it, std::next(it));
        return Ok;
    }
    std::shared_ptr<const DecodedImage> decoded;
    if (const Status s = DecodeModelImage(image, decoded); s != Ok) return s;
    kept_.push_front({KnownImage(image, decoded->bytes), decoded});
    if (kept_.size() > kKept) kept_.pop_back();
    out = std::move(decoded);
    return Ok;
}

std::shared_ptr<const SecondStageModel> DecodedImages::SecondStage(uint32_t identity) const {
    for (const Kept& k : kept_) {
        const DecodedImage& d = *k.decoded;
        for (const auto* stage : {d.keyphrase ? &d.keyphrase->second : nullptr, d.phrase ? &d.phrase->second : nullptr,
                                  d.package ? &d.package->second : nullptr})
            if (stage && *stage && (*stage)->identity == identity) return *stage;
    }
    return nullptr;
}

}  // namespace Kwov
