#include "images/SharedSecondStages.h"

#include <zlib.h>

#include <array>
#include <mutex>

namespace Kwov {
namespace {

struct Key {
    uint64_t embeddingSize = 0, headSize = 0;
    uint32_t embeddingCrc = 0, headCrc = 0;
    bool operator==(const Key&) const = default;
};

struct Kept {
    Key key;
    std::weak_ptr<const SecondStageModel> model;
};

// A pack's stage, and room for a second language's or a regenerated pack's.
constexpr size_t kKept = 4;

std::mutex& KeptLock() {
    static std::mutex lock;
    return lock;
}

std::array<Kept, kKept>& TheKept() {
    static std::array<Kept, kKept> kept;
    return kept;
}

uint32_t Crc(std::span<const uint8_t> bytes) { return uint32_t(crc32_z(0, bytes.data(), bytes.size())); }

}  // namespace

std::shared_ptr<const SecondStageModel> SharedSecondStage(
    std::span<const uint8_t> embedding, std::span<const uint8_t> head,
    const std::function<std::shared_ptr<const SecondStageModel>()>& decode) {
    const Key key{embedding.size(), head.size(), Crc(embedding), Crc(head)};
    {
        const std::lock_guard<std::mutex> guard(KeptLock());
        for (const Kept& k : TheKept())
            if (k.key == key)
                if (auto model = k.model.lock()) return model;
    }
    std::shared_ptr<const SecondStageModel> model = decode();
    if (!model) return nullptr;
    const std::lock_guard<std::mutex> guard(KeptLock());
    // In the slot of one no longer in use, else in place of the first.
    auto& kept = TheKept();
    Kept* slot = &kept[0];
    for (Kept& k : kept)
        if (k.model.expired()) {
            slot = &k;
            break;
        }
    *slot = {key, model};
    return model;
}

}  // namespace Kwov
