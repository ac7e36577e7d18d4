#include "images/SharedSecondStages.h"

#include <array>
#include <mutex>

namespace Kwov {
namespace {

struct Key {
    uint64_t embeddingBytes = 0, headBytes = 0;
    uint32_t identity = 0;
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

}  // namespace

std::shared_ptr<const SecondStageModel> SharedSecondStage(
    uint64_t embeddingBytes, uint64_t headBytes, uint32_t identity,
    const std::function<std::shared_ptr<const SecondStageModel>()>& decode) {
    const Key key{embeddingBytes, headBytes, identity};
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
