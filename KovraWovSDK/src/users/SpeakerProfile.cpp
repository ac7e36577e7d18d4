/*
 * Reduces a stretch of speech to a voice profile and measures how far two profiles lie apart.
 * Log-mel frames become cepstra through a cosine basis, and ProfileOfCepstra takes means and
 * deviations over the louder frames. SpeakerProfileOf does this for a whole segment at once, while
 * SpeakerWindow keeps a ring of recent frames and builds the profile on request. Both end in
 * ProfileOfCepstra, so their profiles are comparable. SpeakerScales supplies the per-dimension
 * units that SpeakerDistance divides by.
 */
#include "users/SpeakerProfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <Eigen/Dense>

namespace Kwov {

using namespace SpeakerShape;

namespace {

constexpr float kLoudShare = 0.4f;
// Keeps the division in SpeakerDistance finite for a dimension that does not vary among the
// impostors.
constexpr float kScaleFloor = 1e-3f;

// The loudness above which a frame counts: the (1 - kLoudShare) quantile, linearly interpolated.
float LoudnessThreshold(const float* loudness, uint32_t frames, std::vector<float>& sorted) {
    sorted.assign(loudness, loudness + frames);
    // For 150 frames the position is 0.6 * 149 = 89.4, so the result lies 0.4 of the way from
    // sorted[89] to sorted[90]. Needs at least one frame: frames - 1 would wrap at zero, which
    // ProfileOfCepstra rules out by returning early.
    const float at = (1.0f - kLoudShare) * float(frames - 1);
    const auto below = size_t(at);
    // Only the two values around the quantile are needed, not the whole order.
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(below), sorted.end());
    const float low = sorted[below];
    // nth_element leaves nothing smaller than low behind it, so the minimum of that tail is the
    // next value in order. A single frame has no tail and uses low itself.
    const float high =
        below + 1 < frames ? *std::min_element(sorted.begin() + std::ptrdiff_t(below) + 1, sorted.end()) : low;
    return low + (at - float(below)) * (high - low);
}

float Loudness(const float* features, uint32_t bands) { return *std::max_element(features, features + bands); }

}  // namespace

// Row k - 1 holds the cosine of order k, sampled at the band centres (b + 0.5). Order 0 is left
// out: its cosine is constant, so it would carry only the summed level of the bands.
std::vector<float> CepstrumBasis(uint32_t bands) {
    std::vector<float> basis(size_t(kCepstra) * bands);
    for (uint32_t k = 1; k <= kCepstra; ++k)
        for (uint32_t b = 0; b < bands; ++b)
            basis[size_t(k - 1) * bands + b] =
                float(std::cos(std::numbers::pi / double(bands) * (double(b) + 0.5) * double(k)));
    return basis;
}

void FrameCepstra(const float* features, const std::vector<float>& basis, float* cepstra) {
    const size_t bands = basis.size() / kCepstra;
    for (uint32_t k = 0; k < kCepstra; ++k) {
        float sum = 0.0f;
        for (size_t b = 0; b < bands; ++b) sum += features[b] * basis[k * bands + b];
        cepstra[k] = sum;
    }
}

void ProfileOfCepstra(const float* cepstra, const float* loudness, uint32_t frames, std::vector<float>& sorted,
                      std::vector<float>& profile) {
    profile.assign(kDims, 0.0f);
    // Leaves an all-zero profile and keeps both the quantile and the division by count from seeing
    // zero frames.
    if (frames == 0) return;
    const float threshold = LoudnessThreshold(loudness, frames, sorted);
    // All frames when none is louder than the threshold (every frame alike).
    const bool any = std::any_of(loudness, loudness + frames, [&](float l) { return l > threshold; });
    std::array<double, kCepstra> sum{}, squares{};
    uint32_t count = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        // With 150 frames of distinct loudness the threshold falls between the 90th and 91st
        // smallest values, so 60 frames count. When any is false no frame is skipped, so count is
        // at least 1 either way.
        if (any && !(loudness[f] > threshold)) continue;
        ++count;
        for (uint32_t k = 0; k < kCepstra; ++k) {
            const double c = cepstra[size_t(f) * kCepstra + k];
            sum[k] += c;
            squares[k] += c * c;
        }
    }
    for (uint32_t k = 0; k < kCepstra; ++k) {
        const double mean = sum[k] / count;
        profile[k] = float(mean);
        // Rounding can push the variance slightly below zero when the frames are nearly alike; the
        // clamp keeps the square root from giving NaN.
        profile[kCepstra + k] = float(std::sqrt(std::max(0.0, squares[k] / count - mean * mean)));
    }
}

std::vector<float> SpeakerProfileOf(const float* features, uint32_t frames, uint32_t bands) {
    using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    const std::vector<float> basis = CepstrumBasis(bands);
    std::vector<float> cepstra(size_t(frames) * kCepstra), loudness(frames);
    // All frames at once: enrolment judges its takes and the population's impostors so.
    const Eigen::Map<const RowMajor> in(features, frames, bands);
    const Eigen::Map<const RowMajor> cosines(basis.data(), kCepstra, bands);
    // The product is frames x kCepstra, the same sums FrameCepstra makes one frame at a time.
    // noalias writes straight into cepstra, which overlaps neither factor.
    Eigen::Map<RowMajor>(cepstra.data(), frames, kCepstra).noalias() = in * cosines.transpose();
    for (uint32_t f = 0; f < frames; ++f) loudness[f] = Loudness(features + size_t(f) * bands, bands);
    std::vector<float> sorted, profile;
    ProfileOfCepstra(cepstra.data(), loudness.data(), frames, sorted, profile);
    return profile;
}

std::vector<float> SpeakerScales(const std::vector<FeatureSegment>& impostors, uint32_t bands) {
    std::vector<double> sum(kDims, 0.0), squares(kDims, 0.0);
    for (const FeatureSegment& s : impostors) {
        const std::vector<float> p = SpeakerProfileOf(s.values.data(), s.frames, bands);
        for (uint32_t d = 0; d < kDims; ++d) {
            sum[d] += p[d];
            squares[d] += double(p[d]) * p[d];
        }
    }
    std::vector<float> scales(kDims, kScaleFloor);
    // Without impostors there is no spread to measure: every scale stays at the floor and the
    // division by n is skipped.
    if (impostors.empty()) return scales;
    const double n = double(impostors.size());
    for (uint32_t d = 0; d < kDims; ++d) {
        const double mean = sum[d] / n;
        scales[d] = std::max(kScaleFloor, float(std::sqrt(std::max(0.0, squares[d] / n - mean * mean))));
    }
    return scales;
}

float SpeakerDistance(const std::vector<float>& profile, const UserSpeaker& speaker) {
    double sum = 0.0;
    for (uint32_t d = 0; d < kDims; ++d) {
        // A difference of 0.2 in a dimension with scale 0.1 is 2 units and adds 4 to the sum.
        // Profile, reference and scales must all hold kDims values.
        const double x = (double(profile[d]) - speaker.reference[d]) / speaker.scales[d];
        sum += x * x;
    }
    return float(std::sqrt(sum));
}

SpeakerWindow::SpeakerWindow(uint32_t bands)
    : bands_(bands),
      basis_(CepstrumBasis(bands)),
      cepstra_(size_t(kWindowFrames) * kCepstra),
      loudness_(kWindowFrames),
      sorted_(kWindowFrames),
      profile_(kDims) {}

// Old cepstra and loudness stay in the buffers; with filled_ at zero Profile does not read them,
// and Push overwrites a slot before it counts again.
void SpeakerWindow::Reset() {
    next_ = 0;
    filled_ = 0;
}

void SpeakerWindow::Push(const float* features) {
    FrameCepstra(features, basis_, cepstra_.data() + size_t(next_) * kCepstra);
    loudness_[next_] = Loudness(features, bands_);
    next_ = (next_ + 1) % kWindowFrames;
    // Stops at the ring's size: from then on each push replaces the oldest frame.
    filled_ = std::min(filled_ + 1, kWindowFrames);
}

const std::vector<float>& SpeakerWindow::Profile() {
    // The order of the frames does not matter: the ring's filled part is used as it lies (until
    // the ring is full, its first frames).
    ProfileOfCepstra(cepstra_.data(), loudness_.data(), filled_, sorted_, profile_);
    return profile_;
}

}  // namespace Kwov
