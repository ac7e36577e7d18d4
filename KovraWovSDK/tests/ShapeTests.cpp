/*
 * Checks which network shapes the engine accepts, in two stages. The first builds single trunk and
 * head images, some with one property altered before encoding, and compares the parser's status
 * with the expected one. The second hands a Session, a package or a population parts that are
 * acceptable alone but disagree on width or on total receptive field, and in several tests then
 * loads a matching part or asks for scores to show the session still works. The last test takes a
 * wide network through enrolment and scores with the user model it produced. Models come from
 * fixed seeds, so runs repeat.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <random>

#include "users/ImpostorEvidence.h"
#include "images/Models.h"
#include "detector/NetworkShape.h"
#include "api/Session.h"
#include "TestModels.h"

namespace Kwov {
namespace {

using Fixtures::ModelShape;

// Width 96, six trunk dilations, head dilation 64. With three-frame kernels a layer adds twice its
// dilation to the field, so the trunk sees 1 + 2 * 63 = 127 frames and the head brings that to
// 255, far inside the 1024 limit. Cases that alter one property of this shape are therefore not
// refused for their field.
const ModelShape kWide{96, {1, 2, 4, 8, 16, 32}, 64};

// One image of a network shape, built by the engine's own encoders: a trunk image (acoustic
// model) or a head image (keyphrase model), and the status its parser must answer.
struct ShapeDecodeCase {
    const char* name;
    std::function<std::vector<uint8_t>()> image;
    Status expected;
};

// Printed by name: the default printer shows the bytes, pointers included, which differ per run.
void PrintTo(const ShapeDecodeCase& c, std::ostream* out) { *out << c.name; }

// The change is applied to the finished random model and before encoding, so the image carries the
// altered weights in an otherwise regular encoding. An empty function leaves the model as
// generated.
std::vector<uint8_t> TrunkImage(const ModelShape& shape, const std::function<void(TrunkWeights&)>& change = {}) {
    AcousticModel m = Fixtures::RandomAcoustic(41, shape);
    if (change) change(m.trunk);
    return SerializeAcousticModel(m);
}

std::vector<uint8_t> HeadImage(const ModelShape& shape, const std::function<void(HeadWeights&)>& change = {}) {
    KeyphraseModel m = Fixtures::RandomKeyphrase(42, shape);
    if (change) change(m.head);
    return SerializeKeyphraseModel(m);
}

// A layer of another shape with weights that fit it, so only the shape rule can refuse it.
std::function<void(TrunkWeights&)> Layer(size_t index, uint32_t in, uint32_t out, uint32_t dilation, uint32_t flags) {
    // The lambda copies its arguments because it runs after Layer has returned. The generator is
    // seeded inside it, so repeated calls give the same weights, and at() throws on an index the
    // trunk does not have instead of writing past it.
    return [=](TrunkWeights& t) {
        std::mt19937 rng(43);
        t.layers.at(index) = Fixtures::RandomConv(rng, in, out, dilation, flags);
    };
}

// Picks the parser by the first four bytes: KWAM goes to the acoustic parser, other images to the
// keyphrase parser. The image must hold at least four bytes, and the parsed model is dropped
// because the status is the result.
Status Parse(const std::vector<uint8_t>& image) {
    if (std::memcmp(image.data(), "KWAM", 4) == 0) {
        AcousticModel m;
        return ParseAcousticModel(image.data(), m);
    }
    KeyphraseModel m;
    return ParseKeyphraseModel(image.data(), m);
}

class ShapeDecode : public ::testing::TestWithParam<ShapeDecodeCase> {};

// The image is built here, when the test runs, since the case stores a function and not bytes.
// Registering the suite therefore costs no model generation.
TEST_P(ShapeDecode, AcceptsTheShapesTheEngineRunsAndRefusesTheOthers) {
    EXPECT_EQ(Parse(GetParam().image()), GetParam().expected);
}

constexpr uint32_t kRelu = ConvRelu;
constexpr uint32_t kResidual = ConvRelu | ConvResidual;

// Cases come in pairs around a limit where there is one: 8 and 9 layers, widths 8 and 7, 256 and
// 257, fields of 1023 and 1025 frames. A new case needs a unique name of letters, digits or
// underscores, because the last argument turns it into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeDecode,
    ::testing::Values(
        ShapeDecodeCase{"DefaultTrunk", [] { return TrunkImage({}); }, Ok},
        ShapeDecodeCase{"WideSixLayerTrunk", [] { return TrunkImage(kWide); }, Ok},
        ShapeDecodeCase{"OneLayerOfTheNarrowestWidth",
                        [] {
                            return TrunkImage({8, {1}, 1});
                        },
                        Ok},
        ShapeDecodeCase{"EightLayers",
                        [] {
                            // The dilations sum to 54, a field of 109 frames, so this case tests
                            // the layer count and stays clear of the field limit.
                            return TrunkImage({64, {1, 1, 2, 3, 5, 8, 13, 21}, 1});
                        },
                        Ok},
        // Six layers: more would not fit the image size cap at this width.
        ShapeDecodeCase{"TheWidestWidth",
                        [] {
                            return TrunkImage({256, {1, 2, 4, 8, 16, 32}, 1});
                        },
                        Ok},
        ShapeDecodeCase{"TrunkOfTheLongestField",
                        [] {
                            // The field is 1 + 2 * (1 + 510) = 1023 frames. Three-frame kernels
                            // give odd fields, so 1023 is the largest that fits under 1024.
                            return TrunkImage({16, {1, 510}, 1});
                        },
                        Ok},
        ShapeDecodeCase{"WideHead", [] { return HeadImage(kWide); }, Ok},
        ShapeDecodeCase{"HeadOfTheLongestField",
                        [] {
                            // For a head image the head's own dilation makes the field: 1 + 2 *
                            // 511 = 1023 frames.
                            return HeadImage({16, {1}, 511});
                        },
                        Ok},
        ShapeDecodeCase{"NoTrunkLayers",
                        [] {
                            return TrunkImage({16, {1}, 1}, [](TrunkWeights& t) { t.layers.clear(); });
                        },
                        InvalidImage},
        ShapeDecodeCase{"NineTrunkLayers",
                        [] {
                            // Nine layers of dilation 1 see just 19 frames at an accepted width,
                            // which leaves the count as the reason for refusal.
                            return TrunkImage({16, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1});
                        },
                        InvalidImage},
        ShapeDecodeCase{"WidthBelowEight",
                        [] {
                            return TrunkImage({7, {1, 2}, 1});
                        },
                        InvalidImage},
        ShapeDecodeCase{"WidthAbove256",
                        [] {
                            return TrunkImage({257, {1}, 1});
                        },
                        InvalidImage},
        ShapeDecodeCase{"TrunkFieldAbove1024",
                        [] {
                            // One more than the accepted 510 gives 1 + 2 * 512 = 1025 frames, the
                            // first odd field above the limit.
                            return TrunkImage({16, {1, 511}, 1});
                        },
                        InvalidImage},
        ShapeDecodeCase{"FirstLayerReadsOtherThanTheFeatures",
                        [] { return TrunkImage(kWide, Layer(0, 39, 96, 1, kRelu)); }, InvalidImage},
        ShapeDecodeCase{"FirstLayerResidual", [] { return TrunkImage(kWide, Layer(0, 40, 96, 1, kResidual)); },
                        InvalidImage},
        ShapeDecodeCase{"LaterLayerWithoutResidual", [] { return TrunkImage(kWide, Layer(3, 96, 96, 8, kRelu)); },
                        InvalidImage},
        ShapeDecodeCase{"LaterLayerOfAnotherWidth", [] { return TrunkImage(kWide, Layer(2, 96, 64, 4, kResidual)); },
                        InvalidImage},
        ShapeDecodeCase{"LaterLayerReadingAnotherWidth",
                        [] { return TrunkImage(kWide, Layer(5, 64, 96, 32, kResidual)); }, InvalidImage},
        ShapeDecodeCase{"KernelOtherThanThree",
                        [] {
                            return TrunkImage(kWide, [](TrunkWeights& t) {
                                ConvLayerWeights& c = t.layers[1];
                                c.kernel = 2;
                                // The weights are resized along with the kernel, so their number
                                // still agrees with the layer's header and the kernel rule is what
                                // refuses the image.
                                c.weights.resize(size_t(c.outChannels) * c.inChannels * 2);
                            });
                        },
                        InvalidImage},
        ShapeDecodeCase{"ZeroDilation",
                        [] { return TrunkImage(kWide, [](TrunkWeights& t) { t.layers[2].dilation = 0; }); },
                        InvalidImage},
        ShapeDecodeCase{"HeadFieldAbove1024",
                        [] {
                            // 1 + 2 * 512 = 1025 frames, just over the limit.
                            return HeadImage({16, {1}, 512});
                        },
                        InvalidImage},
        ShapeDecodeCase{"HeadWithoutResidual",
                        [] { return HeadImage(kWide, [](HeadWeights& h) { h.conv.flags = kRelu; }); }, InvalidImage},
        ShapeDecodeCase{"HeadConvChangingWidth",
                        [] {
                            return HeadImage(kWide, [](HeadWeights& h) {
                                std::mt19937 rng(44);
                                // The dilation and flags are those a kWide head has, so only the
                                // output width of 64 departs from the shape.
                                h.conv = Fixtures::RandomConv(rng, 96, 64, 64, kResidual);
                            });
                        },
                        InvalidImage},
        ShapeDecodeCase{"LinearOfAnotherWidth",
                        [] {
                            return HeadImage(kWide, [](HeadWeights& h) {
                                h.linear.inputs = 64;
                                h.linear.weights.resize(64);
                            });
                        },
                        InvalidImage},
        ShapeDecodeCase{"LinearWithTwoOutputs",
                        [] {
                            return HeadImage(kWide, [](HeadWeights& h) {
                                h.linear.outputs = 2;
                                // Weights and bias grow with the outputs, 2 * 96 and 2 values, so
                                // the image is consistent in itself and is refused for its shape.
                                h.linear.weights.resize(2 * 96);
                                h.linear.bias.resize(2);
                            });
                        },
                        InvalidImage},
        ShapeDecodeCase{"HeadOfTheNarrowestWidthBelow",
                        [] {
                            return HeadImage({7, {1}, 1});
                        },
                        InvalidImage}),
    [](const auto& info) { return std::string(info.param.name); });

// Sessions over models whose images disagree on the network: each refused where the engine
// validates the pair, with status 5, and the session keeps what it had.
class ShapeMismatch : public ::testing::Test {
protected:
    static std::shared_ptr<const AcousticModel> Acoustic(const ModelShape& shape) {
        return std::make_shared<const AcousticModel>(Fixtures::RandomAcoustic(51, shape));
    }
    // A population may come with or without a head of its own. The choice matters below, because
    // only a head ties the population to the trunk's width.
    static std::shared_ptr<const ZNormPopulation> ZNorm(const ModelShape& shape, bool withHead) {
        return std::make_shared<const ZNormPopulation>(Fixtures::RandomZNorm(52, withHead, 6, 80, shape));
    }
    static std::vector<uint8_t> Keyphrase(const ModelShape& shape) {
        return SerializeKeyphraseModel(Fixtures::RandomKeyphrase(53, shape));
    }
    // Scores of a second of audio: the session runs.
    static size_t ScoresOf(Session& session) {
        const auto audio = Fixtures::Utterance(54, 200);
        EXPECT_EQ(session.Feed(audio.data(), uint32_t(audio.size())), Ok);
        // The count goes in as the capacity of the buffer and comes back as the number of scores
        // written. A failed call is reported as 0, so one check for more than zero covers both the
        // status and the scores.
        uint32_t count = Session::kMaxPendingScores;
        std::vector<float> scores(count);
        return session.GetScores(scores.data(), &count) == Ok ? count : 0;
    }
};

TEST_F(ShapeMismatch, AKeyphraseModelMustReadTheTrunksWidth) {
    Session session;
    ASSERT_EQ(session.Init(4, Acoustic(kWide), ZNorm(kWide, false)), Ok);
    // The image is a temporary that lives until the end of this statement, so the pointer is good
    // for the call itself. The refusal must leave the session able to take the matching model
    // next.
    EXPECT_EQ(session.SetModel(Keyphrase({}).data()), InvalidImage);
    EXPECT_EQ(session.SetModel(Keyphrase(kWide).data()), Ok);
    EXPECT_GT(ScoresOf(session), 0u);
}

TEST_F(ShapeMismatch, TrunkAndHeadTogetherMustStayWithinTheLongestField) {
    // Each image alone is in bounds (801 and 401 frames); together they would see 1203.
    const ModelShape trunk{16, {1, 400}, 1}, head{16, {1}, 200};
    Session session;
    ASSERT_EQ(session.Init(4, Acoustic(trunk), ZNorm(trunk, false)), Ok);
    EXPECT_EQ(session.SetModel(Keyphrase(head).data()), InvalidImage);
    // Head dilation 100 adds 200 frames where 200 added 400, which brings the pair from 1203 down
    // to 1003 frames and under the limit.
    EXPECT_EQ(session.SetModel(Keyphrase({16, {1}, 100}).data()), Ok);
}

TEST_F(ShapeMismatch, APopulationsHeadMustReadTheTrunksWidth) {
    Session session;
    EXPECT_EQ(session.Init(4, Acoustic(kWide), ZNorm({}, true)), InvalidImage);
    // The same mismatched population passes once it has no head, which shows that the refusal
    // above came from the head's width. The session can be initialised again after a refusal and
    // after a success.
    EXPECT_EQ(session.Init(4, Acoustic(kWide), ZNorm({}, false)), Ok);
    EXPECT_EQ(session.Init(4, Acoustic(kWide), ZNorm(kWide, true)), Ok);
}

TEST_F(ShapeMismatch, ALaterAcousticModelMustFitTheSessionsModel) {
    Session session;
    ASSERT_EQ(session.Init(4, Acoustic(kWide), ZNorm(kWide, false)), Ok);
    ASSERT_EQ(session.SetModel(Keyphrase(kWide).data()), Ok);
    // The new acoustic model and population agree with each other; what they do not fit is the
    // 96-wide keyphrase model already loaded. The scores asked for next show that the refused Init
    // did not replace the working models.
    EXPECT_EQ(session.Init(4, Acoustic({}), ZNorm({}, false)), InvalidImage);
    EXPECT_GT(ScoresOf(session), 0u);
}

// Builds a user model with one template of 10 * width constant values. The center's size is a
// separate argument so that a test can make it disagree with the templates, or leave it empty with
// 0.
PhraseModel PhraseOfWidth(uint32_t width, uint32_t centerDims) {
    PhraseModel m;
    m.acousticCrc = 0;  // the in-memory acoustic models' CRC field
    m.templates.dims = width;
    m.templates.templates.assign(1, std::vector<float>(size_t(10) * width, 0.1f));
    m.calibration.center.assign(centerDims, 0.1f);
    return m;
}

TEST_F(ShapeMismatch, AUserModelsEmbeddingsMustHaveTheTrunksWidth) {
    Session session;
    ASSERT_EQ(session.Init(4, Acoustic(kWide), ZNorm(kWide, false)), Ok);
    EXPECT_EQ(session.SetModel(SerializePhraseModel(PhraseOfWidth(64, 64)).data()), InvalidImage);
    EXPECT_EQ(session.SetModel(SerializePhraseModel(PhraseOfWidth(96, 96)).data()), Ok);
    EXPECT_GT(ScoresOf(session), 0u);
    // The image itself is refused when its center and templates disagree.
    PhraseModel parsed;
    EXPECT_EQ(ParsePhraseModel(SerializePhraseModel(PhraseOfWidth(96, 64)).data(), parsed), InvalidImage);
    // The empty center takes the center check out of play, leaving the default-shaped head as the
    // part that disagrees with the 96-wide templates.
    PhraseModel withHead = PhraseOfWidth(96, 0);
    withHead.hasHead = true;
    withHead.head = Fixtures::RandomHead(55);
    EXPECT_EQ(ParsePhraseModel(SerializePhraseModel(withHead).data(), parsed), InvalidImage);
}

TEST_F(ShapeMismatch, APackageMustAgreeWithItself) {
    LpePackage p;
    p.acoustic = *Acoustic(kWide);
    p.hasHead = true;
    p.head = Fixtures::RandomHead(56, kWide);
    LpePackage parsed;
    ASSERT_EQ(ParseLpePackage(SerializeLpePackage(p).data(), parsed), Ok);
    // Without a shape argument the head has the default width, which does not match the 96-wide
    // trunk still in the package.
    p.head = Fixtures::RandomHead(56);
    EXPECT_EQ(ParseLpePackage(SerializeLpePackage(p).data(), parsed), InvalidImage);

    p.kind = PackageUser;
    // The mismatched head stays in p from here on. The Ok at the end therefore also shows that a
    // head is disregarded while hasHead is false.
    p.hasHead = false;
    const PhraseModel user = PhraseOfWidth(64, 0);
    p.templates = user.templates;
    EXPECT_EQ(ParseLpePackage(SerializeLpePackage(p).data(), parsed), InvalidImage);
    p.templates = PhraseOfWidth(96, 0).templates;
    EXPECT_EQ(ParseLpePackage(SerializeLpePackage(p).data(), parsed), Ok);
}

TEST_F(ShapeMismatch, StoredEvidenceOfAnotherWidthIsComputedAfresh) {
    const auto acoustic = Acoustic(kWide);
    ZNormPopulation z = Fixtures::RandomZNorm(57, false);
    z.evidence = ComputeEvidence(*Acoustic({}), z);
    // The evidence was computed with the default trunk but is labelled with the wide model's CRC,
    // so the CRC matches and only the width can reveal that it belongs to another network.
    z.evidenceAcousticCrc = acoustic->crc;
    z.evidenceDims = 64;
    ZNormPopulation parsed;
    ASSERT_EQ(ParseZNormPopulation(SerializeZNormPopulation(z).data(), parsed), Ok);
    // Parsing keeps the odd width and does not refuse the image; the mismatch is found later, when
    // the evidence is looked up for a particular acoustic model. This must be read before parsed
    // is moved from.
    EXPECT_EQ(parsed.evidenceDims, 64u);
    const auto population = std::make_shared<const ZNormPopulation>(std::move(parsed));
    // A null result means the evidence has to be computed again. The default trunk has the stored
    // width, so the same population does yield its evidence there.
    EXPECT_EQ(StoredEvidence(acoustic, population), nullptr);
    EXPECT_NE(StoredEvidence(Acoustic({}), population), nullptr);
}

// Enrolment takes its embedding width from the trunk: a user model of a wide network is made,
// loads and scores.
TEST(WideNetwork, EnrolsAUserModelOfItsWidth) {
    const auto acoustic = std::make_shared<const AcousticModel>(Fixtures::RandomAcoustic(61, kWide));
    const auto znorm = std::make_shared<const ZNormPopulation>(Fixtures::RandomZNorm(62, true, 6, 80, kWide));
    const Constraints constraints;
    Session session;
    ASSERT_EQ(session.Init(4, acoustic, znorm), Ok);
    // Enrolment has a fixed order: Init, StartEnrollment, then StartUtterance, Feed and
    // FinalizeUtterance for each recording, and FinalizeEnrollment last.
    ASSERT_EQ(session.StartEnrollment(), Ok);
    for (uint32_t seed : {1u, 2u, 3u}) {
        ASSERT_EQ(session.StartUtterance(constraints), Ok);
        const auto audio = Fixtures::Utterance(seed, 200);
        ASSERT_EQ(session.Feed(audio.data(), uint32_t(audio.size())), Ok);
        ASSERT_EQ(session.FinalizeUtterance(constraints), Ok) << seed;
    }
    void* image = nullptr;
    // FinalizeEnrollment is given this function to obtain the impostor evidence, which is computed
    // here directly from the models it passes in.
    const auto evidence = [](const auto& a, const auto& z) {
        return std::make_shared<const std::vector<EvidenceSequence>>(ComputeEvidence(*a, *z));
    };
    ASSERT_EQ(session.FinalizeEnrollment(&image, evidence), Ok);
    PhraseModel user;
    ASSERT_EQ(ParsePhraseModel(image, user), Ok);
    EXPECT_EQ(user.templates.dims, 96u);
    EXPECT_EQ(user.calibration.center.size(), 96u);

    // A second session shows that the image is enough to score with, without state left from
    // enrolment. It uses the same acoustic model and population, and audio from seed 2, one of the
    // enrolled recordings.
    Session scoring;
    ASSERT_EQ(scoring.Init(4, acoustic, znorm), Ok);
    ASSERT_EQ(scoring.SetModel(image), Ok);
    const auto audio = Fixtures::Utterance(2, 200);
    ASSERT_EQ(scoring.Feed(audio.data(), uint32_t(audio.size())), Ok);
    uint32_t count = Session::kMaxPendingScores;
    std::vector<float> scores(count);
    ASSERT_EQ(scoring.GetScores(scores.data(), &count), Ok);
    EXPECT_GT(count, 0u);
}

}  // namespace
}  // namespace Kwov
