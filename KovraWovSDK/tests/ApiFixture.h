#pragma once

// A fixture that gives the engine small random-weight models through its C functions.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "KovraWovSDK.h"
#include "images/Models.h"
#include "TestModels.h"

namespace Kwov::Fixtures {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        acoustic_ = SerializeAcousticModel(RandomAcoustic(101));
        znorm_ = SerializeZNormPopulation(RandomZNorm(102, true), 1);
        keyphrase_ = SerializeKeyphraseModel(RandomKeyphrase(103));
        ASSERT_EQ(KWoVSetAttribute(19, ""), 0);
        ASSERT_EQ(KWoVSetAttribute(13, "0"), 0);
        ASSERT_EQ(KWoVSetBinAttribute(1, acoustic_.data()), 0);
        ASSERT_EQ(KWoVSetBinAttribute(2, znorm_.data()), 0);
    }
    void TearDown() override {
        for (uint32_t s : open_) KWoVDestroySession(s);
        KWoVSetAttribute(19, "");
    }

    // A working session as the adapter prepares it: VAD, then KPD.
    uint32_t Open(bool withKeyphrase = true) {
        uint32_t s = 0;
        EXPECT_EQ(KWoVInitSession(&s), 0);
        EXPECT_NE(s, 0u);
        EXPECT_EQ(KWoVInit(s, 2), 0);
        EXPECT_EQ(KWoVInit(s, 4), 0);
        if (withKeyphrase) {
            EXPECT_EQ(KWoVSetModel(s, keyphrase_.data()), 0);
        }
        open_.push_back(s);
        return s;
    }

    // Feeds in frames of the given length, collecting every score, then flushes.
    static std::vector<float> FeedAndCollect(uint32_t s, const std::vector<int16_t>& samples, size_t frame,
                                             bool flush = true) {
        std::vector<float> all, buffer(64);
        auto take = [&] {
            uint32_t n = uint32_t(buffer.size());
            int32_t st = KWoVGetScores(s, buffer.data(), &n);
            if (st == 2) {  // grow as the adapter does
                buffer.resize(n);
                st = KWoVGetScores(s, buffer.data(), &n);
            }
            EXPECT_TRUE(st == 0 || st == -1) << st;
            if (st == 0) all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        };
        for (size_t at = 0; at < samples.size(); at += frame) {
            const size_t n = std::min(frame, samples.size() - at);
            EXPECT_EQ(KWoVFeedAudioFrame(s, samples.data() + at, uint32_t(n)), 0);
            take();
        }
        while (flush && KWoVFlush(s) == 0) take();
        return all;
    }

    // One enrolment take as the adapter feeds it: start, frames of 150, flush, finalise.
    static int32_t Take(uint32_t s, const std::vector<int16_t>& audio) {
        if (int32_t st = KWoVStartEnrollmentUtterance(s, 0); st != 0) return st;
        FeedAndCollect(s, audio, 150);
        return KWoVFinalizeEnrollmentUtterance(s);
    }
    // A "word" of tone glides around 200 Hz (TestModels.h).
    static std::vector<int16_t> Word(uint32_t seed) { return Utterance(seed, 200); }

    static std::vector<uint8_t> Package(uint32_t s) {
        uint32_t size = 0;
        EXPECT_EQ(KWoVPrepareLpeData(s, nullptr, &size), 0);
        std::vector<uint8_t> out(size);
        EXPECT_EQ(KWoVPrepareLpeData(s, out.data(), &size), 0);
        return out;
    }

    std::vector<uint8_t> acoustic_, znorm_, keyphrase_;
    std::vector<uint32_t> open_;
};

}  // namespace Kwov::Fixtures
