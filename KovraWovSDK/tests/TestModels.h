#pragma once

// Small random-weight models and synthetic audio, so the engine is tested without a trained pack.

#include <cstdint>
#include <random>
#include <vector>

#include "images/Models.h"

namespace Kwov::Fixtures {

// The network shape of random models; the default is the shipped packs'.
struct ModelShape {
    uint32_t width = 64;
    std::vector<uint32_t> trunkDilations = {1, 2, 4, 8, 16};
    uint32_t headDilation = 32;
};

ConvLayerWeights RandomConv(std::mt19937& rng, uint32_t in, uint32_t out, uint32_t dilation, uint32_t flags);
AcousticModel RandomAcoustic(uint32_t seed, const ModelShape& shape = {});
HeadWeights RandomHead(uint32_t seed, const ModelShape& shape = {});
KeyphraseModel RandomKeyphrase(uint32_t seed, const ModelShape& shape = {});
ZNormPopulation RandomZNorm(uint32_t seed, bool withHead, uint32_t segments = 6, uint32_t frames = 80,
                            const ModelShape& shape = {});

// Signals at 16 kHz as 16-bit samples.
std::vector<int16_t> Silence(size_t n);
std::vector<int16_t> Tone(size_t n, double hz, double amplitude);
std::vector<int16_t> Noise(size_t n, double amplitude, uint32_t seed);
// A "word": a few tone glides with an amplitude envelope, between stretches of quiet noise.
std::vector<int16_t> Utterance(uint32_t seed, double baseHz);
std::vector<int16_t> Concat(std::initializer_list<std::vector<int16_t>> parts);

}  // namespace Kwov::Fixtures
