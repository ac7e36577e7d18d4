// Two threads preparing sessions for different models at the same time, as two adapters with
// different packs in one process do: each thread's sessions run on the attributes that thread
// set, whatever the other set in between.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KovraWovSDK.h"
#include "Models.h"
#include "TestModels.h"

namespace Kwov::Fixtures {
namespace {

// One pack: its images, its constraints text and what a session prepared from it must show.
struct Pack {
    std::vector<uint8_t> acoustic, znorm, keyphrase;
    uint32_t hop = 0;
    std::vector<uint8_t> package;  // the LPE package of the keyphrase model on this pack
};

Pack MakePack(uint32_t seed, uint32_t hop) {
    AcousticModel acoustic = RandomAcoustic(seed);
    acoustic.frontEnd.hop = hop;
    Pack pack;
    pack.acoustic = SerializeAcousticModel(acoustic);
    pack.znorm = SerializeZNormPopulation(RandomZNorm(seed + 1, true), 1);
    pack.keyphrase = SerializeKeyphraseModel(RandomKeyphrase(seed + 2));
    pack.hop = hop;
    return pack;
}

// Both threads wait here until the other arrived. (Not std::barrier: its waits can miss a
// wake-up in some standard libraries' builds for Windows.)
class Rendezvous {
public:
    void ArriveAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        const unsigned round = round_;
        if (++arrived_ == 2) {
            arrived_ = 0;
            ++round_;
            lock.unlock();
            changed_.notify_all();
            return;
        }
        changed_.wait(lock, [&] { return round_ != round; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned arrived_ = 0;
    unsigned round_ = 0;
};

// What a thread checks in one round; counted, not asserted, so only the main thread reports.
struct Tally {
    std::atomic<int> rounds{0};
    std::atomic<int> mixed{0};
};

// The wrapper's order: attributes 19 and 13, binary attributes 1 and 2, then the session.
bool SetAttributes(const Pack& pack, const std::string& constraints) {
    return KWoVSetAttribute(19, constraints.c_str()) == 0 && KWoVSetAttribute(13, "0") == 0 &&
           KWoVSetBinAttribute(1, pack.acoustic.data()) == 0 && KWoVSetBinAttribute(2, pack.znorm.data()) == 0;
}

// Opens a session as the wrapper does and tells whether it runs on `pack` with the constraints
// set: a limited session must refuse to package, an unlimited one must give the pack's package.
bool SessionRunsOn(const Pack& pack, bool limited) {
    uint32_t s = 0;
    if (KWoVInitSession(&s) != 0) return false;
    bool ok = KWoVInit(s, 2) == 0 && KWoVInit(s, 4) == 0 && KWoVSetModel(s, pack.keyphrase.data()) == 0;
    int32_t hop = 0;
    uint32_t count = 1;
    ok = ok && KWoVGetIntOutput(s, 5, &hop, &count) == 0 && uint32_t(hop) == pack.hop;
    uint32_t size = 0;
    const int32_t status = KWoVPrepareLpeData(s, nullptr, &size);
    if (limited) {
        ok = ok && status == 7;
    } else {
        std::vector<uint8_t> package(size);
        ok = ok && status == 0 && KWoVPrepareLpeData(s, package.data(), &size) == 0 && package == pack.package;
    }
    KWoVDestroySession(s);
    return ok;
}

class ThreadAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        packs[0] = MakePack(301, 160);
        packs[1] = MakePack(401, 200);
        for (Pack& pack : packs) {
            ASSERT_TRUE(SetAttributes(pack, ""));
            uint32_t s = 0;
            ASSERT_EQ(KWoVInitSession(&s), 0);
            ASSERT_EQ(KWoVInit(s, 2), 0);
            ASSERT_EQ(KWoVInit(s, 4), 0);
            ASSERT_EQ(KWoVSetModel(s, pack.keyphrase.data()), 0);
            uint32_t size = 0;
            ASSERT_EQ(KWoVPrepareLpeData(s, nullptr, &size), 0);
            pack.package.resize(size);
            ASSERT_EQ(KWoVPrepareLpeData(s, pack.package.data(), &size), 0);
            KWoVDestroySession(s);
        }
        ASSERT_NE(packs[0].package, packs[1].package);
    }

    // The limit that refuses every package of these small models.
    static std::string Constraints(bool limited) { return limited ? "maxPackageBytes=16" : ""; }

    Pack packs[2];
};

// Both threads set their attributes, then both open a session: each must see its own.
TEST_F(ThreadAttributes, EachThreadsSessionsRunOnWhatThatThreadSet) {
    constexpr int kRounds = 20;
    Rendezvous bothSet;
    Tally tally;
    auto work = [&](int index) {
        for (int round = 0; round < kRounds; ++round) {
            // Which thread limits its packages alternates, so both kinds of check run on both.
            const bool limited = (round + index) % 2 == 1;
            const bool set = SetAttributes(packs[index], Constraints(limited));
            bothSet.ArriveAndWait();
            if (!set || !SessionRunsOn(packs[index], limited)) ++tally.mixed;
            ++tally.rounds;
            bothSet.ArriveAndWait();
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(tally.rounds.load(), 2 * kRounds);
    EXPECT_EQ(tally.mixed.load(), 0) << "sessions ran on the other thread's attributes";
}

// The wrapper's sequence with a short delay before the session is opened, which is what let
// another thread's attributes in before.
TEST_F(ThreadAttributes, ADelayBeforeTheSessionLetsNoOtherAttributesIn) {
    constexpr int kRounds = 30;
    Tally tally;
    auto work = [&](int index) {
        for (int round = 0; round < kRounds; ++round) {
            const bool limited = (round + index) % 2 == 1;
            const bool set = SetAttributes(packs[index], Constraints(limited));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!set || !SessionRunsOn(packs[index], limited)) ++tally.mixed;
            ++tally.rounds;
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(tally.rounds.load(), 2 * kRounds);
    EXPECT_EQ(tally.mixed.load(), 0) << "sessions ran on the other thread's attributes";
}

// A thread that set nothing has the defaults, not what another thread set.
TEST_F(ThreadAttributes, AThreadThatSetNothingHasNoModels) {
    ASSERT_TRUE(SetAttributes(packs[1], ""));
    int32_t init = -1;
    int32_t hop = 0;
    std::thread other([&] {
        uint32_t s = 0;
        if (KWoVInitSession(&s) != 0) return;
        uint32_t count = 1;
        KWoVGetIntOutput(s, 5, &hop, &count);
        init = KWoVInit(s, 2);
        KWoVDestroySession(s);
    });
    other.join();
    EXPECT_EQ(hop, 160);
    EXPECT_EQ(init, 6);  // missing model
}

// A session keeps what it was initialised with when its thread sets other attributes.
TEST_F(ThreadAttributes, ASessionKeepsItsAttributesWhenItsThreadSetsOthers) {
    ASSERT_TRUE(SetAttributes(packs[0], ""));
    uint32_t s = 0;
    ASSERT_EQ(KWoVInitSession(&s), 0);
    ASSERT_EQ(KWoVInit(s, 2), 0);
    ASSERT_EQ(KWoVInit(s, 4), 0);
    ASSERT_EQ(KWoVSetModel(s, packs[0].keyphrase.data()), 0);
    ASSERT_TRUE(SetAttributes(packs[1], Constraints(true)));
    int32_t hop = 0;
    uint32_t count = 1;
    EXPECT_EQ(KWoVGetIntOutput(s, 5, &hop, &count), 0);
    EXPECT_EQ(uint32_t(hop), packs[0].hop);
    uint32_t size = 0;
    EXPECT_EQ(KWoVPrepareLpeData(s, nullptr, &size), 0);
    EXPECT_EQ(size, packs[0].package.size());
    KWoVDestroySession(s);
}

// More threads than the engine keeps the attributes of call between one thread's setting of
// its models and its session: what that thread staged is still there when it opens it.
TEST_F(ThreadAttributes, StagedModelsOutliveMoreThreadsThanTheCacheHolds) {
    ASSERT_TRUE(SetAttributes(packs[0], ""));
    constexpr int kThreads = 150, kAtOnce = 10;
    Tally tally;
    for (int first = 0; first < kThreads; first += kAtOnce) {
        std::vector<std::thread> batch;
        for (int i = first; i < first + kAtOnce; ++i)
            batch.emplace_back([&, i] {
                // Half of them open a session on what they set, half only set.
                const bool ok = SetAttributes(packs[1], "") && (i % 2 == 0 || SessionRunsOn(packs[1], false));
                if (!ok) ++tally.mixed;
            });
        for (auto& t : batch) t.join();
    }
    EXPECT_EQ(tally.mixed.load(), 0);
    EXPECT_TRUE(SessionRunsOn(packs[0], false)) << "the models this thread set were forgotten";
}

// Threads that stage and wait are kept up to a bound; the next one is refused when it sets its
// models (out of resources), not later with a missing model. Once they open their sessions the
// engine takes new ones again.
TEST_F(ThreadAttributes, BeyondTheStagedThreadsKeptASetIsRefusedAtOnce) {
    constexpr int kStagedKept = 256, kThreads = kStagedKept + 8;
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool release = false;
    std::atomic<int> refused{0}, otherFailures{0}, runs{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            const int32_t status = KWoVSetBinAttribute(1, packs[1].acoustic.data());
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++arrived;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            if (status == 8) {
                ++refused;
                return;
            }
            if (status != 0 || KWoVSetBinAttribute(2, packs[1].znorm.data()) != 0) {
                ++otherFailures;
                return;
            }
            uint32_t s = 0;
            if (KWoVInitSession(&s) == 0) {
                if (KWoVInit(s, 4) == 0 && KWoVSetModel(s, packs[1].keyphrase.data()) == 0) ++runs;
                KWoVDestroySession(s);
            }
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return arrived == kThreads; });
        release = true;
    }
    changed.notify_all();
    for (auto& t : threads) t.join();
    // Threads of earlier tests that staged and ended without a session may hold places too.
    EXPECT_GE(refused.load(), kThreads - kStagedKept);
    EXPECT_EQ(otherFailures.load(), 0);
    EXPECT_EQ(runs.load() + refused.load(), kThreads);
    EXPECT_GT(runs.load(), 0);
    std::thread later([&] { EXPECT_TRUE(SetAttributes(packs[0], "") && SessionRunsOn(packs[0], false)); });
    later.join();
}

}  // namespace
}  // namespace Kwov::Fixtures
