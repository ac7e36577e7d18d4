// The score unit (1/256 of an engine score) in both directions, and the float-to-engine-sample rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "formats/EngineSample.h"
#include "formats/sample-builds/Builds.h"
#include "formats/ScoreUnits.h"

using namespace KovraFormats;

namespace {

// The expected result is unsigned and 16 bits wide, so each row also fixes what happens to scores
// outside 0 to 65535 units.
struct ScoreCase {
    float score;
    uint16_t units;
};

class ScoreUnits : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreUnits, RoundedToSixteenBitsOfOne256th) {
    EXPECT_EQ(ScoreToFirmwareUnits(GetParam().score), GetParam().units);
}

// 1/512 is half a unit and rounds up to 1. 255.99 gives 65533.44 and so 65533, while 255.999 gives
// about 65535.74, which would round to 65536 and wrap to 0 in sixteen bits without the upper
// limit. Negative scores and NaN become 0, infinity the maximum.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreUnits,
                         ::testing::Values(ScoreCase{1.0f, 256}, ScoreCase{2.5f, 640}, ScoreCase{1.0f / 512, 1},
                                           ScoreCase{0.0f, 0}, ScoreCase{-3.0f, 0}, ScoreCase{255.99f, 65533},
                                           ScoreCase{255.999f, 65535}, ScoreCase{1e9f, 65535},
                                           ScoreCase{std::numeric_limits<float>::infinity(), 65535},
                                           ScoreCase{std::numeric_limits<float>::quiet_NaN(), 0}));

// Both sides are doubles: this conversion keeps the sign and has no 16-bit limit.
struct UnitsCase {
    double score;
    double units;
};

class ScoreToUnitsCases : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(ScoreToUnitsCases, RoundedHalfAwayFromZero) { EXPECT_EQ(ScoreToUnits(GetParam().score), GetParam().units); }

// Half a unit goes away from zero on both sides, so 1/512 gives 1 and -1/512 gives -1, while
// 1/1024 is a quarter unit and gives 0. The last row, 1e10 * 256, lies far beyond 32 bits and must
// come back unclamped.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreToUnitsCases,
                         ::testing::Values(UnitsCase{1.0, 256}, UnitsCase{1.5, 384}, UnitsCase{0.0, 0},
                                           UnitsCase{1.0 / 512, 1}, UnitsCase{-1.0 / 512, -1}, UnitsCase{1.0 / 1024, 0},
                                           UnitsCase{-0.5, -128}, UnitsCase{1e10, 2560000000000.0}));

// Unlike ScoreToFirmwareUnits, which turns NaN into 0, this conversion passes it on, so a caller
// has to test for it before casting to an integer.
TEST(ScoreUnits, NaNStaysNaNForTheCallerToRefuse) { EXPECT_TRUE(std::isnan(ScoreToUnits(std::nan("")))); }

// Dividing by 256 only changes the binary exponent, so plain equality is right here and no
// tolerance is needed. Even the largest 32-bit count needs just 31 of a double's 53 mantissa bits
// and survives the round trip.
TEST(ScoreUnits, UnitsBackToScoresExactly) {
    EXPECT_EQ(ScoreFromUnits(384), 1.5);
    EXPECT_EQ(ScoreFromUnits(-256), -1.0);
    EXPECT_EQ(ScoreFromUnits(1), 0.00390625);
    EXPECT_EQ(ScoreToUnits(ScoreFromUnits(std::numeric_limits<int32_t>::max())),
              static_cast<double>(std::numeric_limits<int32_t>::max()));
}

struct SampleCase {
    float sample;
    int16_t engine;
};

class EngineSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(EngineSamples, ClampedScaledBy32767RoundedHalfAwayFromZero) {
    EXPECT_EQ(FloatToEngineSample(GetParam().sample), GetParam().engine);
}

// 0.5 scales to 16383.5 and rounds to 16384, and -0.5 mirrors it. Full scale is symmetric: -1 and
// everything below give -32767, so -32768 is not a result. 0.4 of a step falls to 0, and NaN
// becomes silence.
INSTANTIATE_TEST_SUITE_P(Cases, EngineSamples,
                         ::testing::Values(SampleCase{0.0f, 0}, SampleCase{1.0f, 32767}, SampleCase{-1.0f, -32767},
                                           SampleCase{2.0f, 32767}, SampleCase{-2.0f, -32767}, SampleCase{0.5f, 16384},
                                           SampleCase{-0.5f, -16384}, SampleCase{1.0f / 32767, 1},
                                           SampleCase{0.4f / 32767, 0},
                                           SampleCase{std::numeric_limits<float>::infinity(), 32767},
                                           SampleCase{std::numeric_limits<float>::quiet_NaN(), 0}));

// The rule as first written, with branches: the vectorised conversion must match it bit for bit.
int16_t ReferenceEngineSample(float sample) {
    // NaN has to leave first: both comparisons of the clamp are false for it, so it would reach
    // the integer cast, where its result is undefined.
    if (std::isnan(sample)) {
        return 0;
    }
    // Clamping before scaling also brings infinities into a range that the integer cast can hold.
    const float clamped = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
    const float scaled = clamped * 32767.0f;
    // The cast cuts toward zero, so adding a half with the sample's own sign rounds halves away
    // from zero: 16383.5 becomes 16384.0, and -0.4 becomes -0.9 and then 0. Zero itself takes the
    // second branch, and its -0.5 is cut back to 0.
    const float rounded = scaled > 0.0f ? scaled + 0.5f : scaled - 0.5f;
    return static_cast<int16_t>(static_cast<int32_t>(rounded));
}

// Builds one list of samples, runs it through each array conversion and then through the
// single-sample function, and compares every result with ReferenceEngineSample. Agreement with the
// same reference also ties the builds to each other.
TEST(EngineSampleArrays, MatchTheRuleOnEveryEdgeValueAndASweepOfAllFloats) {
    std::vector<float> samples{0.0f,
                               -0.0f,
                               1.0f,
                               -1.0f,
                               1.5f,
                               -1.5f,
                               std::nextafter(1.0f, 2.0f),
                               std::nextafter(1.0f, 0.0f),
                               std::nextafter(-1.0f, -2.0f),
                               std::nextafter(-1.0f, 0.0f),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::lowest(),
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::signaling_NaN()};
    // Around every rounding boundary k + 0.5 of the first steps, and of the last below full scale.
    for (int k : {0, 1, 2, 3, 16383, 16384, 32765, 32766}) {
        // The float nearest to the midpoint is joined by its neighbours on either side, each with
        // both signs, since a different order of rounding shows first in the last bit around a
        // midpoint.
        const float half = (static_cast<float>(k) + 0.5f) / 32767.0f;
        for (float v : {half, std::nextafter(half, 0.0f), std::nextafter(half, 1.0f)}) {
            samples.push_back(v);
            samples.push_back(-v);
        }
    }
    // One float in every 65536 bit patterns, NaNs and infinities included.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 0x10000u + 1) {
        // The counter is 64 bits wide because a 32-bit one could never exceed 0xFFFFFFFF and end
        // the loop. The step of 65537 changes the low half of the pattern as well as the high
        // half, and reaches 0xFFFFFFFF exactly with the 65536th sample.
        const auto pattern = static_cast<uint32_t>(bits);
        float v = 0.0f;
        // Copying the bytes reinterprets the pattern as a float without breaking the aliasing
        // rules.
        std::memcpy(&v, &pattern, sizeof v);
        samples.push_back(v);
    }
    // Read from an odd address, as a recording's bytes promise no alignment.
    std::vector<uint8_t> bytes(samples.size() * sizeof(float) + 1);
    std::memcpy(bytes.data() + 1, samples.data(), samples.size() * sizeof(float));
    // The dispatched conversion and every build this processor can run.
    using Conversion = void (*)(const uint8_t*, size_t, int16_t*);
    std::vector<std::pair<const char*, Conversion>> builds{
        {"dispatched", &FloatBytesToEngineSamples}, {"baseline", &SampleBuilds::Baseline::FloatBytesToEngineSamples}};
    // Prepares the processor data that the feature checks below read.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        builds.emplace_back("avx2", &SampleBuilds::Avx2::FloatBytesToEngineSamples);
    }
    // One missing feature drops this build, as an instruction the processor lacks would end the
    // whole test program.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd")) {
        builds.emplace_back("avx512", &SampleBuilds::Avx512::FloatBytesToEngineSamples);
    }
    for (const auto& [name, convert] : builds) {
        // The spare last element holds 99, which a conversion writing one sample too many would
        // overwrite.
        std::vector<int16_t> converted(samples.size() + 1, 99);
        convert(bytes.data() + 1, samples.size(), converted.data());
        for (size_t i = 0; i < samples.size(); ++i) {
            // The assertion stops at the first mismatch, so a broken build reports one sample
            // rather than thousands.
            ASSERT_EQ(converted[i], ReferenceEngineSample(samples[i]))
                << name << ": sample " << samples[i] << " at " << i;
        }
        EXPECT_EQ(converted.back(), 99) << name << " wrote past the end";
    }
    for (float sample : samples) {
        ASSERT_EQ(FloatToEngineSample(sample), ReferenceEngineSample(sample)) << sample;
    }
}

}  // namespace
