#pragma once

#include <cstdint>
#include <memory>

// The three engine model images of one language, as loaded from disk, without lengths
// (every image describes its own size). Filled by the configuration reader, handed to
// CreateWovWrapper, which refers to it without owning it.
class EnrollmentParameters {
public:
    virtual ~EnrollmentParameters() = default;

    std::unique_ptr<uint8_t[]> acousticModel;
    std::unique_ptr<uint8_t[]> znormPopulation;
    std::unique_ptr<uint8_t[]> keyphraseModel;
    std::unique_ptr<uint8_t[]> reservedModel;  // never filled; stays null
};
