#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "images/ChunkCodec.h"
#include "users/SpeakerProfile.h"

namespace Kwov {
namespace {

using namespace SpeakerShape;
constexpr uint32_t kBands = 40;

// Frames of a "voice": a spectral shape of its own plus frame-to-frame jitter, at a loudness.
std::vector<float> Voice(uint32_t frames, float tilt, float loudness, uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> jitter(0.0f, 0.3f);
    std::vector<float> f(size_t(frames) * kBands);
    for (uint32_t t = 0; t < frames; ++t)
        for (uint32_t b = 0; b < kBands; ++b)
            f[size_t(t) * kBands + b] =
                loudness + tilt * float(b) / kBands + std::sin(float(b) * tilt) + jitter(random);
    return f;
}

std::vector<float> Concat(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

UserSpeaker SpeakerOf(const std::vector<float>& frames) {
    UserSpeaker s;
    s.reference = SpeakerProfileOf(frames.data(), uint32_t(frames.size() / kBands), kBands);
    s.scales.assign(kDims, 1.0f);
    s.maxDistance = 1.0f;
    return s;
}

// The voice is judged by its loud frames: quiet frames around it do not move it, another voice
// lies farther from it than the same voice saying something else.
TEST(SpeakerProfile, TheLoudFramesMakeTheVoiceAndOtherVoicesLieFarther) {
    const UserSpeaker user = SpeakerOf(Voice(100, 3.0f, 4.0f, 1));
    const std::vector<float> again = Voice(100, 3.0f, 4.0f, 2);
    const std::vector<float> padded = Concat(Concat(Voice(40, 0.5f, -6.0f, 3), again), Voice(40, 0.5f, -6.0f, 4));
    const std::vector<float> other = Voice(100, 5.0f, 4.0f, 5);
    const auto distanceOf = [&](const std::vector<float>& f) {
        return SpeakerDistance(SpeakerProfileOf(f.data(), uint32_t(f.size() / kBands), kBands), user);
    };
    EXPECT_LT(distanceOf(padded), 1.5f * distanceOf(again) + 0.1f);
    EXPECT_GT(distanceOf(other), 4.0f * distanceOf(again));
    EXPECT_EQ(SpeakerDistance(user.reference, user), 0.0f);
}

// A stream's window holds the last kWindowFrames frames wherever its ring stands, and fewer
// before it is full; Reset forgets them.
TEST(SpeakerProfile, TheWindowIsTheProfileOfTheLastFrames) {
    const std::vector<float> stream = Voice(2 * kWindowFrames + 37, 2.0f, 1.0f, 6);
    SpeakerWindow window(kBands);
    const uint32_t frames = uint32_t(stream.size() / kBands);
    for (uint32_t t = 0; t < frames; ++t) {
        window.Push(stream.data() + size_t(t) * kBands);
        if (t == 20 || t == frames - 1) {
            const uint32_t count = std::min(t + 1, kWindowFrames);
            const std::vector<float> expected =
                SpeakerProfileOf(stream.data() + size_t(t + 1 - count) * kBands, count, kBands);
            const std::vector<float> got = window.Profile();
            ASSERT_EQ(got.size(), expected.size());
            for (size_t d = 0; d < got.size(); ++d) EXPECT_NEAR(got[d], expected[d], 1e-4f) << t << " " << d;
        }
    }
    window.Reset();
    window.Push(stream.data());
    const std::vector<float> one = SpeakerProfileOf(stream.data(), 1, kBands);
    const std::vector<float>& got = window.Profile();
    for (size_t d = 0; d < one.size(); ++d) EXPECT_NEAR(got[d], one[d], 1e-4f) << d;
}

// Scales come from how the impostors' profiles vary; a dimension that never varies keeps a floor,
// so no distance divides by zero.
TEST(SpeakerProfile, ScalesAreTheImpostorsSpreadWithAFloor) {
    std::vector<FeatureSegment> impostors;
    for (uint32_t i = 0; i < 6; ++i) impostors.push_back({60, Voice(60, 1.0f + float(i), 0.0f, 10 + i)});
    const std::vector<float> scales = SpeakerScales(impostors, kBands);
    ASSERT_EQ(scales.size(), kDims);
    for (float s : scales) EXPECT_GT(s, 0.0f);
    std::vector<FeatureSegment> same(3, {60, std::vector<float>(60 * kBands, 1.0f)});
    for (float s : SpeakerScales(same, kBands)) EXPECT_EQ(s, 1e-3f);
}

TEST(SpeakerChunk, RoundTripsAndRefusesWhatItCannotCompare) {
    UserSpeaker s = SpeakerOf(Voice(50, 2.0f, 0.0f, 20));
    s.maxDistance = 8.5f;
    UserSpeaker back;
    ASSERT_TRUE(DecodeSpeaker(EncodeSpeaker(s), back));
    EXPECT_EQ(back.reference, s.reference);
    EXPECT_EQ(back.scales, s.scales);
    EXPECT_EQ(back.maxDistance, 8.5f);
    for (const auto& broken : std::vector<std::function<void(UserSpeaker&)>>{
             [](UserSpeaker& v) { v.reference.pop_back(), v.scales.pop_back(); },
             [](UserSpeaker& v) { v.scales[3] = 0.0f; }, [](UserSpeaker& v) { v.maxDistance = 0.0f; },
             [](UserSpeaker& v) { v.maxDistance = -1.0f; }}) {
        UserSpeaker b = s;
        broken(b);
        EXPECT_FALSE(DecodeSpeaker(EncodeSpeaker(b), back));
    }
}

}  // namespace
}  // namespace Kwov
