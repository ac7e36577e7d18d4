#pragma once

// Second stages decoded lately, recognised by their two chunks' sizes and identity (the CRC of
// both, SecondStageIdentity): a pack's keyphrase model and its predefined package carry the same
// speech embedding and head, which are decoded once while any model holding them is in use,
// instead of once for each (half floats, weight reordering and a megabyte and a half the process
// touches).

#include <cstdint>
#include <functional>
#include <memory>

#include "embedding/SecondStageModel.h"

namespace Kwov {

// The model decoded from these chunks before, if one is still in use; otherwise decode()'s,
// kept for the next image that carries the same chunks (none when decode() gives none).
std::shared_ptr<const SecondStageModel> SharedSecondStage(
    uint64_t embeddingBytes, uint64_t headBytes, uint32_t identity,
    const std::function<std::shared_ptr<const SecondStageModel>()>& decode);

}  // namespace Kwov
