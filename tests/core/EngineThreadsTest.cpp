// Requests from several threads, the hand-off of updateLock between threads, closing while
// other threads still post, and documents opened and closed many times leaving nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/BinarySemaphore.h"

using namespace enginetest;

namespace {

// Drives the engine from real threads: the test thread, or threads it starts, post requests, the
// document's own thread computes, and semaphores, joins and waitUntilIdle fix the moment at which
// results are read. Pass counts are compared with a value read beforehand, because a load already
// costs a pass.
class EngineThreads : public EngineFixture {};

}  // namespace

TEST_F(EngineThreads, RequestsFromManyThreadsAreEachServed) {
    auto doc = newDocument();
    Num* s = addValue(*doc, "S");
    constexpr int kThreads = 4;
    constexpr int kRequests = 200;
    std::vector<Quelcom*> nodes;
    for (int t = 0; t < kThreads; ++t) nodes.push_back(addStep(*doc, "n" + std::to_string(t), s));
    loadPass(*doc);
    for (Quelcom* n : nodes) stepOf(n)->compute = [](Step&) { return 0u; };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) doc->needsUpdateDueToChangedItem(nodes[t]);
        });
    for (auto& th : threads) th.join();
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    // One run from the load plus 200 requests makes 201. Each thread posts only its own node, so a
    // lower count would mean that two requests were merged or one was lost.
    for (Quelcom* n : nodes) EXPECT_EQ(stepOf(n)->evaluations.load(), 1 + kRequests);
}

TEST_F(EngineThreads, ASecondRequestWaitsUntilTheFirstPassHasEnded) {
    auto doc = newDocument();
    EXPECT_FALSE(doc->engine().hasHadRequest());
    Num* s = addValue(*doc, "S");
    Quelcom* gated = addStep(*doc, "gated", s);
    loadPass(*doc);
    EXPECT_TRUE(doc->engine().hasHadRequest());

    // Both begin unavailable: entered tells the test that the pass has reached the computation,
    // and gate keeps the pass there until the test lets it go.
    BinarySemaphore entered(false), gate(false);
    stepOf(gated)->compute = [&](Step&) {
        entered.release();
        gate.acquire();
        return 0u;
    };
    const uint64_t before = doc->engine().completedPasses();
    doc->needsUpdateDueToChangedItem(gated);
    ASSERT_TRUE(entered.tryAcquireFor(kPatience));
    // A pass runs: drawing's short try at the lock fails.
    EXPECT_FALSE(doc->updateLock().tryAcquireFor(1ms));

    BinarySemaphore started(false);
    std::atomic<uint64_t> passesSeenOnReturn{0};
    std::thread second([&] {
        started.release();
        doc->needsUpdateDueToChangedItem(s);
        passesSeenOnReturn = doc->engine().completedPasses();
    });
    ASSERT_TRUE(started.tryAcquireFor(kPatience));
    gate.release();
    second.join();
    // At least one more, not exactly one: started only tells that the thread runs, and the second
    // request's own pass may also have ended before the count is read.
    EXPECT_GE(passesSeenOnReturn.load(), before + 1);
    stepOf(gated)->compute = nullptr;
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    EXPECT_EQ(doc->engine().completedPasses(), before + 2);
}

TEST_F(EngineThreads, NodesLetGoWhileTheirRequestIsServedLiveUntilThePassEnds) {
    auto doc = newDocument();
    Num* s = addValue(*doc, "S");
    Quelcom* gated = addStep(*doc, "gated", s);
    loadPass(*doc);
    const int liveBefore = Live::nodes();
    // One node the document's registry holds, one no document holds: the request lists both.
    Num* registered = addValue(*doc, "R");
    Ref<Num> loose = make<Num>();
    Quelcom* const request[] = {gated, registered, loose.get()};

    BinarySemaphore entered(false), gate(false);
    stepOf(gated)->compute = [&](Step&) {
        entered.release();
        gate.acquire();
        return 0u;
    };
    doc->needsUpdateDueToChangedItems(request, false);
    ASSERT_TRUE(entered.tryAcquireFor(kPatience));
    // While the pass runs on its own thread, both are let go by their last other holder.
    registered->deleteQuelcom();
    EXPECT_FALSE(doc->containsQuelcom(registered));
    loose = nullptr;
    EXPECT_EQ(Live::nodes(), liveBefore + 2);
    gate.release();
    ASSERT_TRUE(doc->engine().waitUntilIdle(kPatience));
    EXPECT_EQ(Live::nodes(), liveBefore);
    stepOf(gated)->compute = nullptr;
}

TEST_F(EngineThreads, APassDoesNotWaitForDrawingThatHoldsTheRelaxLock) {
    auto doc = newDocument();
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "a", s);
    ASSERT_TRUE(doc->relaxUpdateLock().tryAcquire());  // drawing holds it
    loadPass(*doc);
    runPass(*doc, {a}, false);
    EXPECT_EQ(stepOf(a)->evaluations.load(), 2);
    // The end of a pass still offers drawing its turn after the update lock is free: end the thread
    // so that no turn is under way while the semaphore is looked at.
    doc->close();
    ASSERT_FALSE(doc->engine().threadRunning());
    doc->relaxUpdateLock().release();
    doc->relaxUpdateLock().release();  // drawing releases without taking: it stays available once
    EXPECT_TRUE(doc->relaxUpdateLock().tryAcquire());
    EXPECT_FALSE(doc->relaxUpdateLock().tryAcquire());
    doc->relaxUpdateLock().release();
}

TEST_F(EngineThreads, ClosingEndsTheThreadAndRefusesLaterRequests) {
    const size_t threadsBefore = UpdateEngine::liveThreadCount();
    auto doc = newDocument();
    EXPECT_EQ(UpdateEngine::liveThreadCount(), threadsBefore + 1);
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "a", s);
    loadPass(*doc);

    // A timer-like thread keeps posting while the document closes.
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    // This reference keeps the node alive after the document has dropped its nodes, since the
    // poster and the last request below still pass its pointer.
    Ref<Quelcom> held(a);
    std::thread poster([&] {
        while (!stop) {
            doc->needsUpdateDueToChangedItem(held.get());
            ++posted;
        }
    });
    while (posted < 3) std::this_thread::yield();
    doc->close();
    EXPECT_TRUE(doc->isClosed());
    EXPECT_EQ(doc->quelcomCount(), 0u);
    EXPECT_FALSE(doc->engine().threadRunning());
    EXPECT_EQ(UpdateEngine::liveThreadCount(), threadsBefore);
    // The poster may still be inside a request made after the close. Such a request must return
    // rather than wait for a pass, or the join would never end.
    stop = true;
    poster.join();

    // Read after the join, when nothing else posts, so a request that was still served would show
    // as a changed count.
    const uint64_t passes = doc->engine().completedPasses();
    doc->needsUpdateDueToChangedItem(held.get());
    EXPECT_EQ(doc->engine().completedPasses(), passes);
    EXPECT_TRUE(doc->updateLock().tryAcquire());  // nothing was left holding the lock
    doc->updateLock().release();
}

TEST_F(EngineThreads, OpeningRunningAndClosingLeavesNothingBehind) {
    // These counters are shared by the whole process, so only the difference after the last
    // document is released tells anything.
    const int nodesBefore = Live::nodes();
    const int operationsBefore = Live::operations();
    const size_t threadsBefore = UpdateEngine::liveThreadCount();
    LogCapture quiet;  // each close logs the end of its run loop
    for (int round = 0; round < 1000; ++round) {
        auto doc = newDocument();
        Num* s = addValue(*doc, "S", float(round));
        Quelcom* previous = s;
        for (int i = 0; i < 5; ++i) previous = addStep(*doc, "", previous);
        doc->addUserQuelcom(s);
        doc->addUserQuelcom(previous);
        loadPass(*doc);
        runPass(*doc, s->builtOnMe(), false);
        // Each of the five steps adds 1 (factor 1, modifier 1), so round 7 ends at 12. The second
        // pass recomputes the first step, which finds the same value and answers 0.
        ASSERT_FLOAT_EQ(valueOf(previous), float(round) + 5.0f);
        if (round % 2) doc->close();  // the others close when released
    }
    EXPECT_EQ(Live::nodes(), nodesBefore);
    EXPECT_EQ(Live::operations(), operationsBefore);
    EXPECT_EQ(UpdateEngine::liveThreadCount(), threadsBefore);
}
