/*
 * Checks assertions, the guard that contains a failing action, and the log they write to. A failed
 * assertion throws; the guard catches whatever its action throws, logs one line with its label and
 * returns false. A capture takes over as the log sink while it exists, and when it ends the sink
 * before it is back in force, so tests can read what was logged.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"

TEST(Log, AssertionIsCaughtByGuardAndLoggedWithItsMessage) {
    vx::LogCapture capture;
    bool after = false;
    bool ok = vx::guard("connect", [&] {
        VX_ASSERT(1 + 1 == 3, "Tries to connect to unknown key !");
        after = true;
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(after) << "the action is abandoned at the assertion";
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].find("Tries to connect to unknown key !"), std::string::npos);
    EXPECT_NE(capture.lines()[0].find("connect"), std::string::npos);
}

TEST(Log, AssertionFailureCarriesTheFixedMessageExactly) {
    try {
        VX_ASSERT(false, "We found several masters with the same time !");
        FAIL() << "VX_ASSERT did not throw";
    } catch (const vx::AssertionFailure& failure) {
        EXPECT_STREQ(failure.what(), "We found several masters with the same time !");
        EXPECT_GT(failure.line(), 0);
    }
}

TEST(Log, GuardPassesSuccessAndCatchesEveryKindOfFailure) {
    vx::LogCapture capture;
    int runs = 0;
    EXPECT_TRUE(vx::guard("ok", [&] {
        VX_ASSERT(runs == 0, "never shown");
        ++runs;
    }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(capture.lines().empty());

    // The action throws an ordinary exception here and an int next, so the guard cannot depend on
    // the assertion type.
    EXPECT_FALSE(vx::guard("load", [] { throw std::runtime_error("Cannot create directory ~/Library/Caches/Vexilo"); }));
    EXPECT_FALSE(vx::guard("network", [] { throw 42; }));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Cannot create directory ~/Library/Caches/Vexilo"), std::string::npos);
    // An int brings no message, so the label is what identifies the failed action in the line.
    EXPECT_NE(lines[1].find("network"), std::string::npos);
}

TEST(Log, SinkIsReplaceableAndCapturesNest) {
    vx::LogCapture outer;
    {
        vx::LogCapture inner;
        vx::log("to inner");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"to inner"});
    }
    // The inner capture has ended, so this line must reach the outer one.
    vx::logf("%s %d %.2f", "to outer", 3, 0.5);
    EXPECT_EQ(outer.lines(), std::vector<std::string>{"to outer 3 0.50"});

    std::vector<std::string> mine;
    // The lambda refers to a local vector, so the sink returned here has to be put back before
    // that vector goes away.
    vx::LogSink previous = vx::setLogSink([&](const std::string& line) { mine.push_back(line); });
    vx::log("direct");
    vx::setLogSink(previous);
    vx::log("back to outer");
    EXPECT_EQ(mine, std::vector<std::string>{"direct"});
    EXPECT_TRUE(outer.contains("back to outer"));
}

TEST(Log, LinesFromManyThreadsArriveWhole) {
    vx::LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) vx::logf("thread %d line %d", t, i);
        });
    for (auto& t : threads) t.join();
    auto lines = capture.lines();
    // Four threads with 500 lines each; all are joined before the lines are read.
    ASSERT_EQ(lines.size(), 2000u);
    int counts[4] = {};
    for (const auto& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < 4);
        // counts[t] is the number expected next from thread t. Lines of different threads may
        // interleave, but those of one must come as 0, 1, 2 and so on.
        EXPECT_EQ(i, counts[t]++) << "each thread's lines keep their order";
    }
}
