#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FrontEnd.h"
#include "Network.h"
#include "Session.h"
#include "TestModels.h"

namespace Kwov {
namespace {

// Every hop's logit as the front end, trunk and head give it when each runs on every hop.
std::vector<float> EveryHopComputed(const AcousticModel& acoustic, const HeadWeights& headWeights,
                                    const std::vector<int16_t>& audio) {
    FrontEnd frontEnd(acoustic.frontEnd);
    Trunk trunk(acoustic.trunk);
    Head head(headWeights);
    std::vector<float> features(acoustic.frontEnd.melBands), logits;
    for (size_t at = 0; at + acoustic.frontEnd.hop <= audio.size(); at += acoustic.frontEnd.hop) {
        frontEnd.Process(audio.data() + at, features.data());
        logits.push_back(head.Step(trunk.Step(features.data())));
    }
    return logits;
}

std::vector<float> SessionLogits(const std::shared_ptr<const AcousticModel>& acoustic, const KeyphraseModel& model,
                                 const std::vector<int16_t>& audio) {
    auto znorm = std::make_shared<const ZNormPopulation>(Fixtures::RandomZNorm(82, true));
    const std::vector<uint8_t> image = SerializeKeyphraseModel(model);
    Session session;
    EXPECT_EQ(session.Init(4, acoustic, znorm), Ok);
    EXPECT_EQ(session.SetModel(image.data()), Ok);
    std::vector<float> logits;
    session.SetTrace([&](const FrameTrace& t) { logits.push_back(t.logit); });
    for (size_t at = 0; at < audio.size(); at += 480)
        EXPECT_EQ(session.Feed(audio.data() + at, uint32_t(std::min<size_t>(480, audio.size() - at))), Ok);
    return logits;
}

// Long digital silence between words, and after them: whatever a session saves on it, every
// frame's logit is bit for bit the one of the network run on every hop, with a normaliser that
// ignores silence (the shipped packs') and with one that keeps adapting to it.
TEST(DigitalSilence, LogitsAreThoseOfEveryHopComputed) {
    const auto audio =
        Fixtures::Concat({Fixtures::Utterance(83, 200), Fixtures::Silence(16000 * 4), Fixtures::Noise(1600, 0.01, 84),
                          Fixtures::Silence(16000 * 3), Fixtures::Utterance(85, 260), Fixtures::Silence(16000 * 3)});
    for (const float normRange : {10.0f, 0.0f}) {
        AcousticModel acoustic = Fixtures::RandomAcoustic(81);
        acoustic.frontEnd.normRange = normRange;
        const KeyphraseModel model = Fixtures::RandomKeyphrase(86);
        const std::vector<float> want = EveryHopComputed(acoustic, model.head, audio);
        const std::vector<float> got = SessionLogits(std::make_shared<const AcousticModel>(acoustic), model, audio);
        ASSERT_EQ(got.size(), want.size());
        for (size_t t = 0; t < want.size(); ++t)
            ASSERT_EQ(got[t], want[t]) << "normRange " << normRange << ", hop " << t;
    }
}

}  // namespace
}  // namespace Kwov
