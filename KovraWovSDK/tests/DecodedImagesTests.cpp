#include <gtest/gtest.h>

#include <vector>

#include "DecodedImages.h"
#include "TestModels.h"

namespace Kwov {
namespace {

std::vector<uint8_t> PackageImage(uint32_t seed) {
    LpePackage p;
    p.acoustic = Fixtures::RandomAcoustic(seed);
    p.hasHead = true;
    p.head = Fixtures::RandomHead(seed + 1);
    return SerializeLpePackage(p);
}

// The same bytes anywhere are decoded once; bytes that differ anywhere are decoded (and checked)
// anew, so a damaged copy of a known image is refused as it would be the first time, whether the
// image is known by its CRC or, once it came again, by a copy.
TEST(DecodedImages, SameBytesShareOneDecodingOthersAreDecodedAnew) {
    DecodedImages images;
    const std::vector<uint8_t> package = PackageImage(91), copy = package;
    const std::vector<uint8_t> keyphrase = SerializeKeyphraseModel(Fixtures::RandomKeyphrase(93));
    std::shared_ptr<const DecodedImage> first, again, other, phrase;
    ASSERT_EQ(images.Decode(package.data(), first), Ok);
    ASSERT_EQ(images.Decode(keyphrase.data(), phrase), Ok);
    ASSERT_EQ(images.Decode(copy.data(), again), Ok);
    EXPECT_EQ(again, first);
    ASSERT_TRUE(first->package && first->bytes);
    EXPECT_EQ(*first->bytes, package);
    EXPECT_EQ(&first->PackageAcoustic()->trunk, &first->package->acoustic.trunk);
    ASSERT_TRUE(phrase->keyphrase);
    EXPECT_EQ(phrase->bytes, nullptr);

    std::vector<uint8_t> damaged = package;
    damaged[damaged.size() / 2] ^= 0x40;
    EXPECT_EQ(images.Decode(damaged.data(), other), InvalidImage);
    std::vector<uint8_t> damagedKeyphrase = keyphrase;
    damagedKeyphrase[damagedKeyphrase.size() / 2] ^= 0x40;
    EXPECT_EQ(images.Decode(damagedKeyphrase.data(), other), InvalidImage);
    ASSERT_EQ(images.Decode(std::vector<uint8_t>(keyphrase).data(), other), Ok);
    EXPECT_EQ(other, phrase);
    // Recognised once by its CRC, it is compared byte for byte from then on: as strict.
    EXPECT_EQ(images.Decode(damagedKeyphrase.data(), other), InvalidImage);
    ASSERT_EQ(images.Decode(keyphrase.data(), other), Ok);
    EXPECT_EQ(other, phrase);
    ASSERT_EQ(images.Decode(PackageImage(95).data(), other), Ok);
    EXPECT_NE(other, first);

    // The oldest is forgotten once more images than are kept have been set since.
    for (uint32_t seed = 100; seed < 100 + DecodedImages::kKept; ++seed)
        ASSERT_EQ(images.Decode(PackageImage(seed).data(), other), Ok);
    ASSERT_EQ(images.Decode(package.data(), again), Ok);
    EXPECT_NE(again, first);
    EXPECT_EQ(*again->bytes, package);
}

}  // namespace
}  // namespace Kwov
