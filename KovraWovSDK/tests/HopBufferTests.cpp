/*
 * Tests how a HopBuffer of four samples fills, clears and pads with zeros.
 */
#include <gtest/gtest.h>

#include "frontend/HopBuffer.h"

namespace Kwov {
namespace {

TEST(HopBuffer, TakesOnlyWhatFitsAndPadsThePartialHop) {
    HopBuffer hop(4);
    const int16_t samples[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(hop.Append(samples, 3), 3u);
    EXPECT_FALSE(hop.Full());
    // One place is left, so only sample 4 is taken; the count returned tells the caller where to
    // resume.
    EXPECT_EQ(hop.Append(samples + 3, 3), 1u);
    ASSERT_TRUE(hop.Full());
    EXPECT_EQ(std::vector<int16_t>(hop.Data(), hop.Data() + 4), (std::vector<int16_t>{1, 2, 3, 4}));
    hop.Clear();
    EXPECT_EQ(hop.Append(samples + 4, 2), 2u);
    hop.PadToFull();
    EXPECT_EQ(std::vector<int16_t>(hop.Data(), hop.Data() + 4), (std::vector<int16_t>{5, 6, 0, 0}));
}

}  // namespace
}  // namespace Kwov
