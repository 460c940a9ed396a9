/*
 * Checks vx::Random draw by draw against std::minstd_rand0, which multiplies its state by 16807
 * modulo 2147483647. Seeding, reseeding, the bare double-precision step and draws shared between
 * threads are all held to that one sequence. The unit-interval test checks a range instead of
 * exact values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "platform/Random.h"

TEST(Random, EqualsMinstdRand0For10000Draws) {
    // The seeds cover both ends of the state range and values that need reducing: 0 and 2147483647
    // are both 0 modulo 2147483647, which the reference replaces by 1.
    for (uint64_t seed : {uint64_t(1), uint64_t(42), uint64_t(2147483646), uint64_t(0), uint64_t(2147483647),
                          uint64_t(10000000000ULL)}) {
        vx::Random ours(seed);
        std::minstd_rand0 reference(static_cast<std::minstd_rand0::result_type>(seed));
        for (int i = 0; i < 10000; ++i) {
            uint32_t expected = static_cast<uint32_t>(reference());
            ASSERT_EQ(ours.next(), expected) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(Random, ReseedingRestartsTheSequence) {
    vx::Random r(7);
    uint32_t first = r.next(), second = r.next();
    r.seed(7);
    EXPECT_EQ(r.next(), first);
    EXPECT_EQ(r.next(), second);
    EXPECT_EQ(vx::Random(1).next(), 16807u);
}

TEST(Random, SharedInstanceLosesNoStepUnderContention) {
    vx::Random shared(12345);
    constexpr int kThreads = 4, kDraws = 10000;
    std::vector<std::vector<uint32_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kDraws; ++i) drawn[t].push_back(shared.next());
        });
    for (auto& t : threads) t.join();
    std::vector<uint32_t> all;
    for (auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
    std::minstd_rand0 reference(12345);
    std::vector<uint32_t> expected;
    for (int i = 0; i < kThreads * kDraws; ++i) expected.push_back(static_cast<uint32_t>(reference()));
    // Threads interleave freely, so the order of draws means nothing; sorting both sides compares
    // which states were handed out.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected) << "each state handed out exactly once";
}

TEST(Random, Float64StepMatchesTheIntegerGenerator) {
    double state = 1;
    std::minstd_rand0 reference(1);
    for (int i = 0; i < 1000; ++i) {
        state = vx::Random::step(state);
        ASSERT_EQ(state, static_cast<double>(reference())) << i;
    }
    // Seeding turns 0 into 1, but step does not: 0 * 16807 stays 0.
    EXPECT_EQ(vx::Random::step(0), 0.0) << "zero is a fixed point of the plain recurrence";
}

TEST(Random, UnitValuesLieInHalfOpenInterval) {
    vx::Random r(99);
    for (int i = 0; i < 10000; ++i) {
        double u = r.nextUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}
