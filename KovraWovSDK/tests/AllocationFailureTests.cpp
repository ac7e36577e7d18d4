// What the engine does when an allocation fails: it frees what it had made, and an enrolment
// that lost part of a take is not finalised as if it had it all.

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "ApiFixture.h"
#include "FailingAllocation.h"
#include "frontend/FrontEnd.h"
#include "detector/Network.h"

namespace Kwov::Fixtures {
namespace {

// Every allocation of the set-up fails in turn; the sanitizer build's leak check sees whatever
// a half-made front end (its FFT set-up included) would leave.
TEST(FrontEndAllocation, AFailureAnywhereInTheSetUpLeaksNothing) {
    const FrontEndConfig config = RandomAcoustic(1).frontEnd;
    for (size_t nth = 1; nth < 1000; ++nth) {
        FailingAllocation failing(nth);
        try {
            FrontEnd frontEnd(config);
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(failing.Failed());
            continue;
        }
        EXPECT_FALSE(failing.Failed());
        EXPECT_GT(nth, 3u) << "the set-up should allocate more than this";
        return;
    }
    FAIL() << "the set-up never succeeded";
}

// A frame through the network allocates nothing, whatever its width and dilations: any
// allocation while stepping would fail here.
TEST(NetworkAllocation, SteppingAWideNetworkAllocatesNothing) {
    const ModelShape wide{96, {1, 2, 4, 8, 16, 32}, 64};
    Trunk trunk(RandomAcoustic(2, wide).trunk);
    Head head(RandomHead(3, wide));
    const std::vector<float> features(Shape::kFeatures, 0.5f);
    FailingAllocation failing(1);
    float sum = 0.0f;
    for (int t = 0; t < 400; ++t) sum += head.Step(trunk.Step(features.data()));
    EXPECT_FALSE(failing.Failed());
    EXPECT_TRUE(std::isfinite(sum));
}

class EngineAllocation : public EngineFixture {};

// Before, the take was dropped as if it held no speech and enrolment succeeded with the others.
TEST_F(EngineAllocation, AnEnrollmentThatRanOutOfMemoryInATakeIsNotFinalised) {
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    ASSERT_EQ(Take(s, Word(1)), 0);
    ASSERT_EQ(KWoVStartEnrollmentUtterance(s, 0), 0);
    FeedAndCollect(s, Word(2), 150);
    int32_t finalised = 0;
    bool failed = false;
    {
        FailingAllocation failing(1);
        finalised = KWoVFinalizeEnrollmentUtterance(s);
        failed = failing.Failed();
    }
    if (!failed) {
        GTEST_SKIP() << "allocations inside the engine library cannot be failed from this executable";
    }
    EXPECT_EQ(finalised, 8);  // out of resources
    ASSERT_EQ(Take(s, Word(3)), 0);
    void* model = nullptr;
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 8);
    EXPECT_EQ(model, nullptr);

    // A new enrolment on the session starts clean.
    ASSERT_EQ(KWoVStartEnrollment(s), 0);
    for (uint32_t seed : {1u, 2u, 3u}) ASSERT_EQ(Take(s, Word(seed)), 0);
    EXPECT_EQ(KWoVFinalizeEnrollment(s, &model), 0);
    EXPECT_NE(model, nullptr);
}

}  // namespace
}  // namespace Kwov::Fixtures
