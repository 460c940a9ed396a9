/*
 * Checks how a notification center registers observers, filters posts by name and sender, and
 * delivers them. A post calls the matching observers in registration order, on the posting thread,
 * before it returns. Removal is tried from inside a delivery, from another thread during a call,
 * and through tokens that unregister when destroyed. Tests on a single thread mostly record calls
 * as text and compare the whole sequence; those with several threads use semaphores, atomics and
 * joins to fix the order that matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/BinarySemaphore.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"

using namespace std::chrono_literals;
using vx::BinarySemaphore;
using vx::Notification;
using vx::NotificationCenter;
using vx::Object;

namespace {

// Upper limit for waits that should succeed, so a broken center fails the test instead of blocking
// it for good; a passing run does not use it up.
constexpr auto kPatience = 10s;

// The observers it hands out keep a pointer to the recorder, so it must stay in place while they
// can still be called. They append without a lock, so posts must come from one thread at a time.
struct Recorder {
    std::vector<std::string> calls;
    NotificationCenter::Observer as(std::string label) {
        return [this, label](const Notification& n) { calls.push_back(label + ":" + n.name); };
    }
};

}  // namespace

TEST(NotificationCenter, DeliversByNameAndObjectFilter) {
    NotificationCenter center;
    auto doc1 = vx::make<Object>(), doc2 = vx::make<Object>();
    Recorder r;
    center.addObserver("StartClocks", doc1.get(), r.as("doc1 only"));
    center.addObserver("StartClocks", nullptr, r.as("any sender"));
    // Filters by sender alone, so it receives both StartClocks and StopClocks from doc2.
    center.addObserver("", doc2.get(), r.as("all of doc2"));
    center.addObserver("StopClocks", nullptr, r.as("stop"));

    struct Case {
        std::string name;
        Object* object;
        std::vector<std::string> expected;
    };
    // The expected calls stand in registration order: for StopClocks the doc2 observer comes first
    // because it was added first. A post without a sender reaches neither of the observers tied to
    // a document.
    const std::vector<Case> cases = {
        {"StartClocks", doc1.get(), {"doc1 only:StartClocks", "any sender:StartClocks"}},
        {"StartClocks", doc2.get(), {"any sender:StartClocks", "all of doc2:StartClocks"}},
        {"StartClocks", nullptr, {"any sender:StartClocks"}},
        {"StopClocks", doc2.get(), {"all of doc2:StopClocks", "stop:StopClocks"}},
        {"ResetClocks", doc1.get(), {}},
    };
    for (const Case& c : cases) {
        r.calls.clear();
        center.post(c.name, c.object);
        EXPECT_EQ(r.calls, c.expected) << c.name;
    }
}

TEST(NotificationCenter, KeepsRegistrationOrderAcrossNamesAndRemovals) {
    // Observers of one name and of every name are kept apart; a post must still call them in the
    // order they registered, and a removal must take out that observer alone.
    NotificationCenter center;
    Recorder r;
    std::vector<uint64_t> ids;
    // i % 3 deals out the kinds in turn: 0, 3, 6 and 9 observe every name, 1, 4, 7 and 10
    // UpdateEnd, and 2, 5, 8 and 11 UpdateStart.
    for (int i = 0; i < 12; ++i) {
        const std::string name = i % 3 == 0 ? "" : i % 3 == 1 ? "UpdateEnd" : "UpdateStart";
        ids.push_back(center.addObserver(name, nullptr, r.as(std::to_string(i))));
    }
    center.removeObserver(ids[4]);   // named, in the middle
    center.removeObserver(ids[6]);   // of every name
    center.removeObserver(ids[4]);   // gone already: ignored
    center.removeObserver(99999);    // never known
    // 12 registrations less numbers 4 and 6; the repeated and the unknown id take nothing away.
    EXPECT_EQ(center.observerCount(), 10u);
    center.post("UpdateEnd");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"0:UpdateEnd", "1:UpdateEnd", "3:UpdateEnd", "7:UpdateEnd",
                                                 "9:UpdateEnd", "10:UpdateEnd"}));
    r.calls.clear();
    for (int i : {1, 7, 10}) center.removeObserver(ids[i]);  // the last of their name
    // No observer is registered under this name any more, yet 0, 3 and 9 must still be reached.
    center.post("UpdateEnd");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"0:UpdateEnd", "3:UpdateEnd", "9:UpdateEnd"}));
    r.calls.clear();
    // Registering under the emptied name must work again, and the new observer goes behind the
    // older ones.
    center.addObserver("UpdateEnd", nullptr, r.as("late"));
    center.post("UpdateEnd");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"0:UpdateEnd", "3:UpdateEnd", "9:UpdateEnd", "late:UpdateEnd"}));
}

TEST(NotificationCenter, DeliversSynchronouslyOnThePostingThreadWithItsData) {
    NotificationCenter center;
    auto doc = vx::make<Object>(), info = vx::make<Object>();
    std::thread::id deliveredOn;
    Object* gotObject = nullptr;
    Object* gotInfo = nullptr;
    center.addObserver("UpdateEnd", nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        gotObject = n.object;
        gotInfo = n.userInfo;
    });
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center.post("UpdateEnd", doc.get(), info.get());
        // Synchronous: delivered before post returns.
        EXPECT_EQ(deliveredOn, poster);
    });
    // The join orders the other thread's writes before the reads below, so plain variables
    // suffice.
    t.join();
    EXPECT_EQ(gotObject, doc.get());
    EXPECT_EQ(gotInfo, info.get());
}

TEST(NotificationCenter, RemovalDuringDeliveryIsSafe) {
    NotificationCenter center;
    Recorder r;
    // Captured by reference, because the observers are created before the ids they remove are
    // known.
    uint64_t second = 0, self = 0;
    center.addObserver("N", nullptr, [&](const Notification& n) {
        r.calls.push_back("first");
        center.removeObserver(second);  // a later observer of this same delivery
    });
    second = center.addObserver("N", nullptr, r.as("second"));
    self = center.addObserver("N", nullptr, [&](const Notification&) {
        r.calls.push_back("self");
        center.removeObserver(self);  // removing itself must not wait for itself
    });
    center.addObserver("N", nullptr, r.as("last"));

    center.post("N");
    // The second observer was registered when the post began but removed before its turn, so it
    // must not run.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "self", "last:N"}));
    r.calls.clear();
    // The first observer now removes an id that has already gone, which must do no harm.
    center.post("N");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"first", "last:N"}));
    EXPECT_EQ(center.observerCount(), 2u);
    center.removeObserver(12345);  // unknown: ignored
}

TEST(NotificationCenter, TokenUnregistersWhenDestroyedAndMovesOwnership) {
    NotificationCenter center;
    int calls = 0;
    vx::ObserverToken kept;
    {
        vx::ObserverToken token = center.observe("N", nullptr, [&](const Notification&) { ++calls; });
        center.post("N");
        // After the move the inner token owns nothing, so its end at the closing brace must not
        // unregister the observer.
        kept = std::move(token);
    }
    center.post("N");
    EXPECT_EQ(calls, 2) << "the moved-to token keeps the registration";
    kept.reset();
    center.post("N");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount(), 0u);
}

// An observer being removed on one thread while another thread is inside it: removal returns only
// after that call has finished, so the observer's owner may be destroyed right after.
TEST(NotificationCenter, RemovalWaitsForACallUnderWayOnAnotherThread) {
    NotificationCenter center;
    // All three start out taken. entered reports that the observer is running, proceed lets it
    // finish, and removedSignal reports that the removal has returned.
    BinarySemaphore entered(false), proceed(false), removedSignal(false);
    std::atomic<bool> removed{false};
    std::atomic<bool> removedWhileInside{false};
    uint64_t id = center.addObserver("Tick", nullptr, [&](const Notification&) {
        entered.release();
        (void)proceed.tryAcquireFor(kPatience);
        // Read as the last step of the call: a removal that returned too early would already have
        // set the flag.
        removedWhileInside = removed.load();
    });
    std::thread poster([&] { center.post("Tick"); });
    // The removal may start only once the observer is inside; otherwise it could win the race and
    // the call would never take place.
    ASSERT_TRUE(entered.tryAcquireFor(kPatience));
    std::thread remover([&] {
        center.removeObserver(id);
        removed = true;
        removedSignal.release();
    });
    // This wait is meant to run out. The observer is still held at proceed, so the removal must
    // not have returned within the 50 ms.
    EXPECT_FALSE(removedSignal.tryAcquireFor(50ms)) << "removal returned while the observer was running";
    proceed.release();
    EXPECT_TRUE(removedSignal.tryAcquireFor(kPatience));
    poster.join();
    remover.join();
    EXPECT_FALSE(removedWhileInside);
}

TEST(NotificationCenter, FailingObserverIsLoggedAndOthersStillRun) {
    vx::LogCapture capture;
    NotificationCenter center;
    bool laterRan = false;
    // Registered ahead of the other one, so that laterRan proves the post went on after the
    // exception.
    center.addObserver("Send", nullptr, [](const Notification&) { throw std::runtime_error("observer broke"); });
    center.addObserver("Send", nullptr, [&](const Notification&) { laterRan = true; });
    center.post("Send");
    EXPECT_TRUE(laterRan);
    EXPECT_TRUE(capture.contains("observer broke"));
}

TEST(NotificationCenter, ConcurrentPostsAndRegistrationsStayConsistent) {
    NotificationCenter center;
    std::atomic<int> delivered{0};
    center.addObserver("N", nullptr, [&](const Notification&) { delivered.fetch_add(1); });
    std::atomic<bool> done{false};
    std::thread churn([&] {
        while (!done) {
            // The token ends with each pass of the loop, so registrations come and go while the
            // four threads post.
            auto token = center.observe("N", nullptr, [](const Notification&) {});
        }
    });
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) center.post("N");
        });
    for (auto& t : posters) t.join();
    // Set only after the posters are joined, so that the registrations keep changing during the
    // posts.
    done = true;
    churn.join();
    // 4 threads with 2000 posts each: the lasting observer gets each post exactly once, however
    // the list changes around it.
    EXPECT_EQ(delivered.load(), 8000);
    EXPECT_EQ(center.observerCount(), 1u);
}
