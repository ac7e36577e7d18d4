#pragma once

// What tells one voice from another saying the same phrase: the means and deviations of the
// cepstra (c1..c19 of the front end's normalised log-mel bands) over the loudest 40 % of the frames
// of a stretch, compared in units of how much they vary across the population's impostor speech.

#include <cstdint>
#include <vector>

#include "core/ModelParts.h"

namespace Kwov {

namespace SpeakerShape {
constexpr uint32_t kCepstra = 19;
constexpr uint32_t kDims = 2 * kCepstra;
constexpr uint32_t kWindowFrames = 150;  // the stretch before a frame its voice is judged by (1.5 s)
}  // namespace SpeakerShape

// The cosines that turn `bands` log energies into cepstra c1..c19, kCepstra x bands.
std::vector<float> CepstrumBasis(uint32_t bands);
// Cepstra c1..c19 of one frame of log energies, as many as the basis was made for.
void FrameCepstra(const float* features, const std::vector<float>& basis, float* cepstra);
// The profile (kDims values into `profile`) of `frames` frames whose cepstra (frames x kCepstra)
// and loudness (their loudest band) are given; `sorted` is scratch space.
void ProfileOfCepstra(const float* cepstra, const float* loudness, uint32_t frames, std::vector<float>& sorted,
                      std::vector<float>& profile);
// The profile of frames x bands features, row-major.
std::vector<float> SpeakerProfileOf(const float* features, uint32_t frames, uint32_t bands);
// The deviation of each dimension of the impostor segments' profiles (at least a small floor).
std::vector<float> SpeakerScales(const std::vector<FeatureSegment>& impostors, uint32_t bands);
// Euclidean distance of two profiles, each dimension divided by its scale.
float SpeakerDistance(const std::vector<float>& profile, const UserSpeaker& speaker);

// The last kWindowFrames frames of a stream, kept as cepstra and loudness.
class SpeakerWindow {
public:
    explicit SpeakerWindow(uint32_t bands);
    void Reset();
    void Push(const float* features);
    // The profile of the frames held; the reference stays valid until the next call.
    const std::vector<float>& Profile();

private:
    uint32_t bands_;
    std::vector<float> basis_;
    std::vector<float> cepstra_;   // kWindowFrames x kCepstra, a ring
    std::vector<float> loudness_;  // kWindowFrames
    uint32_t next_ = 0;
    uint32_t filled_ = 0;
    std::vector<float> sorted_, profile_;  // kept, so that a stream allocates nothing per frame
};

}  // namespace Kwov
