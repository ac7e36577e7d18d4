// The score unit (1/256 of an engine score) in both directions, and the float-to-engine-sample rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "formats/EngineSample.h"
#include "formats/ScoreUnits.h"

using namespace KovraFormats;

namespace {

struct ScoreCase {
    float score;
    uint16_t units;
};

class ScoreUnits : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreUnits, RoundedToSixteenBitsOfOne256th) { EXPECT_EQ(ScoreToFirmwareUnits(GetParam().score), GetParam().units); }

INSTANTIATE_TEST_SUITE_P(Cases, ScoreUnits,
                         ::testing::Values(ScoreCase{1.0f, 256}, ScoreCase{2.5f, 640}, ScoreCase{1.0f / 512, 1},
                                           ScoreCase{0.0f, 0}, ScoreCase{-3.0f, 0}, ScoreCase{255.99f, 65533},
                                           ScoreCase{255.999f, 65535}, ScoreCase{1e9f, 65535},
                                           ScoreCase{std::numeric_limits<float>::infinity(), 65535},
                                           ScoreCase{std::numeric_limits<float>::quiet_NaN(), 0}));

struct UnitsCase {
    double score;
    double units;
};

class ScoreToUnitsCases : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(ScoreToUnitsCases, RoundedHalfAwayFromZero) { EXPECT_EQ(ScoreToUnits(GetParam().score), GetParam().units); }

INSTANTIATE_TEST_SUITE_P(Cases, ScoreToUnitsCases,
                         ::testing::Values(UnitsCase{1.0, 256}, UnitsCase{1.5, 384}, UnitsCase{0.0, 0},
                                           UnitsCase{1.0 / 512, 1}, UnitsCase{-1.0 / 512, -1},
                                           UnitsCase{1.0 / 1024, 0}, UnitsCase{-0.5, -128},
                                           UnitsCase{1e10, 2560000000000.0}));

TEST(ScoreUnits, NaNStaysNaNForTheCallerToRefuse) { EXPECT_TRUE(std::isnan(ScoreToUnits(std::nan("")))); }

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

INSTANTIATE_TEST_SUITE_P(Cases, EngineSamples,
                         ::testing::Values(SampleCase{0.0f, 0}, SampleCase{1.0f, 32767}, SampleCase{-1.0f, -32767},
                                           SampleCase{2.0f, 32767}, SampleCase{-2.0f, -32767},
                                           SampleCase{0.5f, 16384}, SampleCase{-0.5f, -16384},
                                           SampleCase{1.0f / 32767, 1}, SampleCase{0.4f / 32767, 0},
                                           SampleCase{std::numeric_limits<float>::infinity(), 32767},
                                           SampleCase{std::numeric_limits<float>::quiet_NaN(), 0}));

}  // namespace
