/*
 * Drives the engine through its exported C functions with the fixture's random-weight models and
 * checks status codes, counts and scores. Audio goes in as samples of any frame length, the engine
 * works in hops of 160, and each completed hop queues one score until it is read. Flushing then
 * runs a partial hop and five tail hops, one per call, and answers -1 once drained. Attributes and
 * binary models set here are shared by sessions opened later, so a test that replaces one does so
 * before opening the session that should see it. Handles in the fixture's list are destroyed at
 * the end of each test.
 */
#include <algorithm>
#include <cmath>

#include "ApiFixture.h"

namespace Kwov::Fixtures {
namespace {

using EngineApi = EngineFixture;

TEST_F(EngineApi, FrameSizeQueryNeedsNoInitialisation) {
    uint32_t s = 0;
    ASSERT_EQ(KWoVInitSession(&s), 0);
    uint32_t count = 0;
    // With a null array the call is a size query: the count goes in as 0 and comes back as 1. The
    // next call passes that same count as the capacity of its array.
    ASSERT_EQ(KWoVGetIntOutput(s, 5, nullptr, &count), 0);
    EXPECT_EQ(count, 1u);
    int32_t hop = 0;
    ASSERT_EQ(KWoVGetIntOutput(s, 5, &hop, &count), 0);
    EXPECT_EQ(hop, 160);
    EXPECT_EQ(KWoVDestroySession(s), 0);
}

TEST_F(EngineApi, HandlesAreNonZeroDistinctAndForgottenWhenDestroyed) {
    const uint32_t a = Open(), b = Open();
    EXPECT_NE(a, b);
    ASSERT_EQ(KWoVDestroySession(a), 0);
    // The first handle opened is the first in the list. Taking it out keeps the teardown from
    // destroying it a second time.
    open_.erase(open_.begin());
    EXPECT_EQ(KWoVDestroySession(a), 3);
    // A destroyed handle gives 3 for other calls too, while the second session lives on and
    // answers -1 because nothing was fed to it.
    EXPECT_EQ(KWoVFlush(a), 3);
    EXPECT_EQ(KWoVFlush(b), -1);
}

TEST_F(EngineApi, EveryCallOnAnUnknownHandleFails) {
    // A non-zero value that no call here handed out. Zero is tried separately by the last entry of
    // the list.
    const uint32_t bad = 0xDEAD0000u;
    int16_t samples[4] = {};
    float scores[4];
    int32_t values[4];
    uint32_t count = 4;
    void* model = nullptr;
    uint8_t buffer[4];
    // The other arguments are usable ones, so the handle alone accounts for the 3. The entries run
    // in order, and the index printed on a failure is the place in this list.
    const int32_t statuses[] = {KWoVInit(bad, 2),
                                KWoVSetModel(bad, keyphrase_.data()),
                                KWoVFeedAudioFrame(bad, samples, 4),
                                KWoVGetScores(bad, scores, &count),
                                KWoVGetIntOutput(bad, 2, values, &count),
                                KWoVFlush(bad),
                                KWoVStartEnrollment(bad),
                                KWoVStartEnrollmentUtterance(bad, 0),
                                KWoVFinalizeEnrollmentUtterance(bad),
                                KWoVFinalizeEnrollment(bad, &model),
                                KWoVPrepareLpeData(bad, buffer, &count),
                                KWoVDestroySession(bad),
                                KWoVInit(0, 2)};
    for (size_t i = 0; i < std::size(statuses); ++i) EXPECT_EQ(statuses[i], 3) << "call " << i;
}

TEST_F(EngineApi, ArgumentErrors) {
    const uint32_t s = Open();
    EXPECT_EQ(KWoVInitSession(nullptr), 1);
    EXPECT_EQ(KWoVSetAttribute(19, nullptr), 1);
    EXPECT_EQ(KWoVSetAttribute(7, "x"), 1);
    EXPECT_EQ(KWoVSetBinAttribute(1, nullptr), 1);
    EXPECT_EQ(KWoVSetBinAttribute(3, acoustic_.data()), 1);
    EXPECT_EQ(KWoVInit(s, 3), 1);
    EXPECT_EQ(KWoVSetModel(s, nullptr), 1);
    EXPECT_EQ(KWoVFeedAudioFrame(s, nullptr, 10), 1);
    // A null pointer is accepted when the length is 0, while the same pointer with a length of 10
    // is an argument error.
    EXPECT_EQ(KWoVFeedAudioFrame(s, nullptr, 0), 0);
    EXPECT_EQ(KWoVGetScores(s, nullptr, nullptr), 1);
    int32_t v = 0;
    uint32_t count = 1;
    // The array and the count are fine here, so the refusal comes from output number 9 itself. The
    // next call has a known output but no count.
    EXPECT_EQ(KWoVGetIntOutput(s, 9, &v, &count), 1);
    EXPECT_EQ(KWoVGetIntOutput(s, 2, &v, nullptr), 1);
    EXPECT_EQ(KWoVPrepareLpeData(s, nullptr, nullptr), 1);
    EXPECT_EQ(KWoVFinalizeEnrollment(s, nullptr), 1);
}

TEST_F(EngineApi, LogLevelTextIsDecimalWithSign) {
    EXPECT_EQ(KWoVSetAttribute(13, "-2"), 0);
    EXPECT_EQ(KWoVSetAttribute(13, "3"), 0);
    EXPECT_EQ(KWoVSetAttribute(13, "three"), 1);
    // Puts back the level that the fixture set.
    EXPECT_EQ(KWoVSetAttribute(13, "0"), 0);
}

TEST_F(EngineApi, DamagedImagesAreRefusedAndThePreviousModelStays) {
    std::vector<uint8_t> damaged = acoustic_;
    // One flipped bit keeps the image's length the same and is still enough for status 5.
    damaged[200] ^= 1;
    EXPECT_EQ(KWoVSetBinAttribute(1, damaged.data()), 5);
    EXPECT_EQ(KWoVSetBinAttribute(2, keyphrase_.data()), 5);  // a foreign kind
    // The array ends after 16 bytes, so the engine has to refuse it from these bytes alone.
    const uint8_t garbage[16] = {'K', 'W', 'A', 'M', 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    EXPECT_EQ(KWoVSetBinAttribute(1, garbage), 5);
    // Opening checks that both initialisations return 0, which after three refused images shows
    // that the models set earlier are still in use.
    const uint32_t s = Open(false);
    EXPECT_EQ(KWoVSetModel(s, damaged.data()), 5);
    EXPECT_EQ(KWoVSetModel(s, acoustic_.data()), 5);  // an acoustic model is not a keyphrase model
    // A refused model does not spoil the session: a good one can be set straight afterwards.
    EXPECT_EQ(KWoVSetModel(s, keyphrase_.data()), 0);
}

TEST_F(EngineApi, NoScoreUntilAHopIsCompleteThenOnePerHop) {
    const uint32_t s = Open();
    const auto audio = Noise(480, 0.1, 1);
    float score = 0;
    uint32_t count = 0;
    // The size query succeeds and asks for room for one score even when none is waiting. Only a
    // call with a real array answers -1.
    ASSERT_EQ(KWoVGetScores(s, nullptr, &count), 0);
    EXPECT_EQ(count, 1u);
    count = 1;
    EXPECT_EQ(KWoVGetScores(s, &score, &count), -1);
    // 150 samples are short of a hop of 160, so there is no score yet. The next 150 bring the
    // total to 300: one hop is complete and 140 samples wait for the next.
    ASSERT_EQ(KWoVFeedAudioFrame(s, audio.data(), 150), 0);
    count = 1;
    EXPECT_EQ(KWoVGetScores(s, &score, &count), -1);
    ASSERT_EQ(KWoVFeedAudioFrame(s, audio.data() + 150, 150), 0);
    count = 1;
    EXPECT_EQ(KWoVGetScores(s, &score, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(std::isfinite(score));
    // Reading takes the score out of the queue, so a second read finds nothing. The count is both
    // input and output and is set again before each read.
    count = 1;
    EXPECT_EQ(KWoVGetScores(s, &score, &count), -1);
}

TEST_F(EngineApi, TooSmallAScoresArrayAsksForMore) {
    const uint32_t s = Open();
    // 800 samples are exactly five hops of 160, hence five waiting scores.
    const auto audio = Noise(800, 0.1, 2);
    ASSERT_EQ(KWoVFeedAudioFrame(s, audio.data(), uint32_t(audio.size())), 0);
    uint32_t count = 0;
    ASSERT_EQ(KWoVGetScores(s, nullptr, &count), 0);
    EXPECT_EQ(count, 5u);
    float scores[5];
    // Room for two of five gives status 2 and writes the needed 5 into the count without losing a
    // score. The following call uses that 5 as its capacity and receives them all.
    count = 2;
    EXPECT_EQ(KWoVGetScores(s, scores, &count), 2);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(KWoVGetScores(s, scores, &count), 0);
    EXPECT_EQ(count, 5u);
}

TEST_F(EngineApi, FlushRunsThePartialHopThenTheTailThenAnswersDrained) {
    const uint32_t s = Open();
    const auto audio = Noise(500, 0.1, 3);  // three hops and 20 samples
    // Flushing is turned off here so that the 20 samples past the third hop (3 × 160 = 480) are
    // still waiting when the loop below counts the flushes.
    const auto scores = FeedAndCollect(s, audio, 500, false);
    EXPECT_EQ(scores.size(), 3u);
    int flushes = 0;
    while (KWoVFlush(s) == 0) ++flushes;
    EXPECT_EQ(flushes, 1 + 5);  // the partial hop and the keyphrase model's five tail hops
    EXPECT_EQ(KWoVFlush(s), -1);
    // The scores made by the flushes were not read in the loop, so all six are still queued.
    uint32_t count = 0;
    KWoVGetScores(s, nullptr, &count);
    EXPECT_EQ(count, 6u);
}

TEST_F(EngineApi, FrameLengthDoesNotChangeTheScores) {
    const auto audio = Concat({Noise(3000, 0.01, 4), Utterance(5, 180), Noise(2001, 0.01, 6)});
    const auto reference = FeedAndCollect(Open(), audio, 160);
    // Hops are rounded up and the five tail hops added. By the same rule 500 samples give 3 + 1 +
    // 5 = 9 scores.
    EXPECT_EQ(reference.size(), audio.size() / 160 + (audio.size() % 160 ? 1 : 0) + 5);
    // The lengths fall below, just above and far above a hop of 160. Each run opens its own
    // session, so no signal history passes from one to the next.
    for (size_t frame : {1u, 7u, 150u, 161u, 1000u, 100000u}) {
        const auto scores = FeedAndCollect(Open(), audio, frame);
        ASSERT_EQ(scores.size(), reference.size()) << frame;
        for (size_t i = 0; i < scores.size(); ++i) ASSERT_FLOAT_EQ(scores[i], reference[i]) << frame << " at " << i;
    }
}

// With a hold, each score is the highest of the latest ones: a crossed threshold stays crossed.
TEST_F(EngineApi, HeldScoresAreTheRecentPeak) {
    const auto audio = Concat({Noise(3000, 0.02, 5), Utterance(6, 300), Noise(6000, 0.02, 7)});
    const auto plain = FeedAndCollect(Open(), audio, 160);
    // The same seed as the fixture's keyphrase model gives the same weights, so the hold is the
    // only difference between the two runs.
    KeyphraseModel held = RandomKeyphrase(103);
    held.detection.holdFrames = 30;
    const auto image = SerializeKeyphraseModel(held);
    const uint32_t s = Open(false);
    ASSERT_EQ(KWoVSetModel(s, image.data()), 0);
    const auto scores = FeedAndCollect(s, audio, 160);
    ASSERT_EQ(scores.size(), plain.size());
    // A hold of 30 covers the current score and the 29 before it. At frame 40 the peak is taken
    // over plain scores 11 to 40, and at frame 5 over 0 to 5, since the window is cut at the
    // start.
    for (size_t t = 0; t < scores.size(); ++t)
        ASSERT_FLOAT_EQ(scores[t],
                        *std::max_element(plain.begin() + long(t >= 29 ? t - 29 : 0), plain.begin() + long(t) + 1))
            << "frame " << t;
}

TEST_F(EngineApi, VadOutputsOneValueEach) {
    const uint32_t s = Open();
    uint32_t count = 0;
    ASSERT_EQ(KWoVGetIntOutput(s, 2, nullptr, &count), 0);
    EXPECT_EQ(count, 1u);
    // Neither output is expected to be -5, so a value the call failed to write would show up.
    int32_t state = -5, quality = -5;
    ASSERT_EQ(KWoVGetIntOutput(s, 2, &state, &count), 0);
    EXPECT_EQ(state, 1);
    // 50 hops of faint noise come before 20 hops of tone. There is no flush, so the values read
    // next belong to the tone and not to the tail.
    FeedAndCollect(s, Concat({Noise(8000, 0.001, 7), Tone(3200, 400, 0.3)}), 160, false);
    ASSERT_EQ(KWoVGetIntOutput(s, 2, &state, &count), 0);
    ASSERT_EQ(KWoVGetIntOutput(s, 6, &quality, &count), 0);
    EXPECT_EQ(state, 0);
    EXPECT_GT(quality, 30);
    // A real array with a capacity of 0 is not a size query: it gives status 2 and the needed
    // count of 1.
    count = 0;
    EXPECT_EQ(KWoVGetIntOutput(s, 6, &quality, &count), 2);
    EXPECT_EQ(count, 1u);
}

TEST_F(EngineApi, FlushTailHopsAreNotJudgedAsSpeech) {
    const uint32_t s = Open();
    auto noisy = Tone(8000, 400, 0.1);
    const auto noise = Noise(8000, 0.05, 14);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = int16_t(noisy[i] + noise[i]);
    // The audio is 4000 + 8000 + 10 = 12010 samples, which is 75 full hops and 10 samples over.
    // Those 10 make the first flush run real audio; the five flushes after it are tail hops.
    const auto audio = Concat({Noise(4000, 0.05, 15), noisy, Noise(10, 0.05, 16)});
    FeedAndCollect(s, audio, 160, false);
    int32_t state = -1, quality = -1;
    uint32_t one = 1;
    ASSERT_EQ(KWoVGetIntOutput(s, 6, &quality, &one), 0);
    const int32_t lastRealQuality = quality;
    EXPECT_LT(lastRealQuality, 20);
    ASSERT_EQ(KWoVFlush(s), 0);  // the partial hop: real audio
    // Each tail hop has to report state 1 and quality 0, whatever the last real hop gave.
    for (int tail = 0; tail < 5; ++tail) {
        ASSERT_EQ(KWoVFlush(s), 0);
        ASSERT_EQ(KWoVGetIntOutput(s, 2, &state, &one), 0);
        ASSERT_EQ(KWoVGetIntOutput(s, 6, &quality, &one), 0);
        EXPECT_EQ(state, 1) << tail;
        EXPECT_EQ(quality, 0) << tail;
    }
    EXPECT_EQ(KWoVFlush(s), -1);
}

TEST_F(EngineApi, FeedingBeforeInitialisationIsAnOrderError) {
    uint32_t s = 0;
    ASSERT_EQ(KWoVInitSession(&s), 0);
    // Listed by hand because the session was not opened through the fixture's helper, which would
    // also have initialised it.
    open_.push_back(s);
    const int16_t samples[160] = {};
    EXPECT_EQ(KWoVFeedAudioFrame(s, samples, 160), 4);
    EXPECT_EQ(KWoVSetModel(s, keyphrase_.data()), 6);  // no acoustic model in this session yet
    uint32_t size = 0;
    EXPECT_EQ(KWoVPrepareLpeData(s, nullptr, &size), 6);
}

TEST_F(EngineApi, PackageSizeQueryThenFill) {
    const uint32_t s = Open();
    uint32_t size = 0;
    ASSERT_EQ(KWoVPrepareLpeData(s, nullptr, &size), 0);
    ASSERT_GT(size, 16u);
    // Eight spare bytes filled with a marker show whether the call writes beyond the size it
    // reported.
    std::vector<uint8_t> buffer(size + 8, 0xAB);
    uint32_t small = size - 1;
    EXPECT_EQ(KWoVPrepareLpeData(s, buffer.data(), &small), 2);
    EXPECT_EQ(small, size);
    // A capacity larger than needed is accepted, and the count comes back as the number of bytes
    // in the package.
    uint32_t capacity = uint32_t(buffer.size());
    ASSERT_EQ(KWoVPrepareLpeData(s, buffer.data(), &capacity), 0);
    EXPECT_EQ(capacity, size);
    EXPECT_EQ(std::memcmp(buffer.data(), "KWOV", 4), 0);
    // The four bytes at offset 8 of the package hold its whole length.
    uint32_t declared = 0;
    std::memcpy(&declared, buffer.data() + 8, 4);
    EXPECT_EQ(declared, size);
    EXPECT_EQ(buffer[size], 0xAB);  // nothing written past the package
}

// The constraints a session was initialised with stay its own; sessions opened later see new ones.
TEST_F(EngineApi, PackageLimitOfTheFirmwareConstraints) {
    const uint32_t unlimited = Open();
    const uint32_t needed = uint32_t(Package(unlimited).size());
    // A limit equal to the package's size still lets it through. One byte less gives status 7 for
    // a session opened afterwards, but not for the one opened before the limit was set.
    ASSERT_EQ(KWoVSetAttribute(19, ("maxPackageBytes=" + std::to_string(needed)).c_str()), 0);
    uint32_t size = 0;
    EXPECT_EQ(KWoVPrepareLpeData(Open(), nullptr, &size), 0);
    ASSERT_EQ(KWoVSetAttribute(19, ("maxPackageBytes=" + std::to_string(needed - 1)).c_str()), 0);
    EXPECT_EQ(KWoVPrepareLpeData(Open(), nullptr, &size), 7);
    EXPECT_EQ(KWoVPrepareLpeData(unlimited, nullptr, &size), 0);
    // A malformed text is refused and leaves the limit in force.
    EXPECT_EQ(KWoVSetAttribute(19, "maxPackageBytes=lots"), 1);
    EXPECT_EQ(KWoVPrepareLpeData(Open(), nullptr, &size), 7);
}

TEST_F(EngineApi, PackageRunsAloneAndScoresLikeTheModelItCameFrom) {
    const auto audio = Concat({Noise(2000, 0.01, 8), Utterance(9, 220), Noise(1000, 0.01, 10)});
    const uint32_t original = Open();
    const auto package = Package(original);
    const auto expected = FeedAndCollect(original, audio, 150);

    // Other engine-wide models now: the package must not need them.
    ASSERT_EQ(KWoVSetBinAttribute(1, SerializeAcousticModel(RandomAcoustic(999)).data()), 0);
    // Neither initialisation call is made for this session. Setting the package as its model is
    // enough to make it ready for audio, whereas a plain keyphrase model needs the acoustic model
    // first.
    uint32_t s = 0;
    ASSERT_EQ(KWoVInitSession(&s), 0);
    open_.push_back(s);
    ASSERT_EQ(KWoVSetModel(s, package.data()), 0);
    const auto scores = FeedAndCollect(s, audio, 150);
    ASSERT_EQ(scores.size(), expected.size());
    for (size_t i = 0; i < scores.size(); ++i) ASSERT_FLOAT_EQ(scores[i], expected[i]) << i;
    EXPECT_EQ(Package(s), package);  // a package set as the model comes back unchanged
}

TEST_F(EngineApi, SessionsAreIndependent) {
    const auto a = Concat({Utterance(11, 200), Noise(1600, 0.01, 12)});
    const auto b = Tone(8000, 300, 0.2);
    const auto aAlone = FeedAndCollect(Open(), a, 160);
    const uint32_t s1 = Open(), s2 = Open();
    std::vector<float> got;
    float buf[8];
    // Only whole hops are fed and nothing is flushed, so these scores are compared with the first
    // part of the reference, which also holds the flushed ones.
    for (size_t at = 0; at + 160 <= a.size(); at += 160) {
        KWoVFeedAudioFrame(s1, a.data() + at, 160);
        // The second session gets a tone between the hops of the first. The offset wraps at 4000,
        // so a read ends at sample 4000 at the latest, well inside the 8000.
        KWoVFeedAudioFrame(s2, b.data() + (at % 4000), 160);
        uint32_t n = 8;
        if (KWoVGetScores(s1, buf, &n) == 0) got.insert(got.end(), buf, buf + n);
    }
    for (size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], aAlone[i]) << i;
}

TEST_F(EngineApi, DiagnosticsGoToStandardErrorOnlyAtOrAboveTheirLevel) {
    std::vector<uint8_t> damaged = acoustic_;
    damaged[300] ^= 1;
    const struct {
        const char* level;
        bool printed;
    } cases[] = {{"0", false}, {"-3", false}, {"1", true}, {"5", true}};
    // The same level-1 message must appear at levels 1 and 5 and stay silent at 0 and -3.
    for (const auto& c : cases) {
        ASSERT_EQ(KWoVSetAttribute(13, c.level), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(KWoVSetBinAttribute(1, damaged.data()), 5);  // a level-1 message
        const std::string text = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(text.find("acoustic model rejected") != std::string::npos, c.printed) << c.level << ": " << text;
    }
    KWoVSetAttribute(13, "0");
}

TEST_F(EngineApi, SessionTableIsBounded) {
    std::vector<uint32_t> handles;
    uint32_t h = 0;
    while (handles.size() < 100 && KWoVInitSession(&h) == 0) handles.push_back(h);
    // The full 64 are reached only when no other session is open, so this count relies on the
    // other tests having closed theirs.
    EXPECT_EQ(handles.size(), 64u);
    EXPECT_EQ(KWoVInitSession(&h), 8);
    for (uint32_t x : handles) EXPECT_EQ(KWoVDestroySession(x), 0);
    EXPECT_EQ(KWoVInitSession(&h), 0);
    KWoVDestroySession(h);
}

TEST_F(EngineApi, NewAudioAfterAFlushStreamsOnAndDrainsAgain) {
    const uint32_t s = Open();
    const auto audio = Noise(1000, 0.1, 13);
    // 1000 samples give six full hops, one partial hop of 40 samples and five tail hops: 12 scores
    // in each round.
    const auto first = FeedAndCollect(s, audio, 150);
    const auto second = FeedAndCollect(s, audio, 150);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(KWoVFlush(s), -1);
    EXPECT_NE(first, second);  // the signal history is kept: not a fresh stream
}

// A network of another width and dilations through the exported functions: it scores and
// packages like the shipped shape, and a head of another width is refused (status 5).
TEST_F(EngineApi, AWiderNetworkRunsAndRefusesAHeadOfAnotherWidth) {
    const ModelShape wide{96, {1, 2, 4, 8, 16, 32}, 64};
    const auto wideAcoustic = SerializeAcousticModel(RandomAcoustic(121, wide));
    const auto wideZNorm = SerializeZNormPopulation(RandomZNorm(122, true, 6, 80, wide), 1);
    const auto wideKeyphrase = SerializeKeyphraseModel(RandomKeyphrase(123, wide));
    // Both models are replaced before the session opens, because its initialisation takes them up.
    ASSERT_EQ(KWoVSetBinAttribute(1, wideAcoustic.data()), 0);
    ASSERT_EQ(KWoVSetBinAttribute(2, wideZNorm.data()), 0);
    const uint32_t s = Open(false);
    // The fixture's keyphrase model was made for the other width. After this refusal the session
    // still accepts the matching one.
    EXPECT_EQ(KWoVSetModel(s, keyphrase_.data()), 5);
    ASSERT_EQ(KWoVSetModel(s, wideKeyphrase.data()), 0);
    const auto package = Package(s);
    const auto audio = Concat({Noise(2000, 0.01, 124), Utterance(125, 220), Noise(1000, 0.01, 126)});
    const auto scores = FeedAndCollect(s, audio, 150);
    ASSERT_FALSE(scores.empty());

    // The population of the shipped width no longer fits the thread's acoustic model.
    ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
    uint32_t other = 0;
    ASSERT_EQ(KWoVInitSession(&other), 0);
    open_.push_back(other);
    // Initialisation fails on the mismatched pair, yet the same session can then take the package,
    // which brings its own models.
    EXPECT_EQ(KWoVInit(other, 4), 5);
    ASSERT_EQ(KWoVSetModel(other, package.data()), 0);
    const auto fromPackage = FeedAndCollect(other, audio, 150);
    ASSERT_EQ(fromPackage.size(), scores.size());
    for (size_t i = 0; i < scores.size(); ++i) ASSERT_FLOAT_EQ(fromPackage[i], scores[i]) << i;
}

}  // namespace
}  // namespace Kwov::Fixtures
