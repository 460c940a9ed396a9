// The update pass: marking after an edit, precedence order, propagation, the pending list's
// order and identity removal, restarts, invalid loops and failures inside a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "core/PendingQueue.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"

using namespace enginetest;

namespace {

class EnginePass : public RecordingEngineFixture {};

}  // namespace

TEST_F(EnginePass, EditThenValuePassesFollowPrecedence) {
    // A diamond and a tail: A -> B, A -> C, B + C -> D, D -> E.
    Num* a = addValue(*doc, "A", 1.0f);
    Quelcom* b = addStep(*doc, "B", a);
    Quelcom* c = addStep(*doc, "C", a);
    Quelcom* d = addStep(*doc, "D", b);
    stepOf(d)->connect(c, "Other");
    Quelcom* e = addStep(*doc, "E", d);
    for (Quelcom* n : {b, c, d, e}) record(n);

    runPass(*doc, {a, b, c, d, e}, true);  // as a load does, every node
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"B", "C", "D", "E"}));
    EXPECT_EQ(b->precedence(), 3u);
    EXPECT_EQ(d->precedence(), 4u);
    EXPECT_EQ(e->precedence(), 5u);
    EXPECT_FLOAT_EQ(valueOf(e), 4.0f);

    // A value change: the source's users are handed over; D runs once, after B and C.
    a->value = 5.0f;
    runPass(*doc, a->builtOnMe(), false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"B", "C", "D", "E"}));
    EXPECT_FLOAT_EQ(valueOf(e), 8.0f);

    // Nothing changed: B and C run, their users do not.
    runPass(*doc, a->builtOnMe(), false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"B", "C"}));
}

TEST_F(EnginePass, EqualPrecedencesKeepArrivalOrder) {
    Num* source = addValue(*doc, "S", 1.0f);
    std::vector<Quelcom*> users;
    for (const char* name : {"u1", "u2", "u3", "u4", "u5"}) {
        users.push_back(addStep(*doc, name, source));
        record(users.back());
    }
    loadPass(*doc);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"u1", "u2", "u3", "u4", "u5"}));
    // Handed over in another order, they run in that order.
    runPass(*doc, {users[4], users[1], users[3]}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"u5", "u2", "u4"}));
}

TEST_F(EnginePass, NodeQueuedTwiceWithCheckRunsOnce) {
    Num* source = addValue(*doc, "S");
    Quelcom* queued = addStep(*doc, "Q", nullptr);
    Quelcom* queuer = addStep(*doc, "R", source);
    loadPass(*doc);
    record(queued);
    record(queuer);
    stepOf(queuer)->compute = [&](Step&) {
        doc->engine().addToPendingUpdate(queued, true);
        doc->engine().addToPendingUpdate(queued, true);
        return result::kChanged;
    };
    runPass(*doc, {queuer}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"R", "Q"}));
}

TEST_F(EnginePass, NodeQueuedAheadOfTheOneRunningIsNotLost) {
    // An operation that releases a node of lower precedence during its own evaluation (as a
    // demultiplexer does): that node is queued before the running one, which must still leave the
    // list by identity, not as "the first".
    Num* s = addValue(*doc, "S");
    Quelcom* mid = addStep(*doc, "M", s);
    Quelcom* releaser = addStep(*doc, "R", mid);
    Quelcom* released = addStep(*doc, "X", nullptr);
    loadPass(*doc);
    ASSERT_LT(released->precedence(), releaser->precedence());
    record(releaser);
    record(released);
    stepOf(releaser)->evaluations = 0;
    stepOf(releaser)->compute = [&](Step& op) {
        if (op.evaluations == 1) doc->engine().addToPendingUpdate(released, false);
        return 0u;
    };
    runPass(*doc, {releaser}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"R", "X"}));
    EXPECT_EQ(stepOf(releaser)->evaluations.load(), 1);
}

TEST_F(EnginePass, RestructuringRestartsThePassWithANewIdentifier) {
    Num* s = addValue(*doc, "S");
    Quelcom* r = addStep(*doc, "R", s);
    Quelcom* after = addStep(*doc, "T", r);
    loadPass(*doc);
    record(r);
    record(after);
    std::vector<uint32_t> ids;
    stepOf(r)->evaluations = 0;
    stepOf(r)->compute = [&](Step& op) {
        ids.push_back(doc->updateId());
        return op.evaluations == 1 ? result::kRestructured : result::kChanged;
    };
    runPass(*doc, {r}, false);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_GT(ids[1], ids[0]);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"R", "R", "T"}));
}

TEST_F(EnginePass, LoopWithoutForkEvaluatesNothingAndEndsThePass) {
    Num* s = addValue(*doc, "S");
    Quelcom* a = addStep(*doc, "A", s);
    Quelcom* b = addStep(*doc, "B", a);
    stepOf(a)->connect(b, "Other");  // A -> B -> A
    record(a);
    record(b);
    NoteRecorder notes({"UpdateStart", "UpdateEnd", "InvalidateSelection"}, nullptr);
    loadPass(*doc);
    EXPECT_TRUE(takeOrder().empty());
    EXPECT_EQ(notes.seen(), (std::vector<std::string>{"UpdateStart", "InvalidateSelection", "UpdateEnd"}));
    // Once the loop is broken the same nodes are served.
    stepOf(a)->connect(nullptr, "Other");
    loadPass(*doc);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(EnginePass, DeepChainsAreNotTakenForInvalidLoops) {
    // Precedences pass 99999 honestly in a chain this long; only a loop marks a node with it.
    // The pass may take longer than the default second (sanitizers): the player's time-out.
    doc->docSettings()->setObject(Number::withDouble(999999), std::string_view("Update Time Out"));
    Num* head = addValue(*doc, "head", 0.0f);
    Quelcom* previous = head;
    for (int i = 0; i < 100005; ++i) previous = addStep(*doc, "", previous);
    loadPass(*doc);
    EXPECT_EQ(previous->precedence(), 100005u + 2u);
    EXPECT_FLOAT_EQ(valueOf(previous), 100005.0f);
}

TEST_F(EnginePass, AFailureInsideAPassIsLoggedAndThePassEnds) {
    Num* s = addValue(*doc, "S");
    Quelcom* thrower = addStep(*doc, "T", s);
    Quelcom* user = addStep(*doc, "U", thrower);
    Quelcom* other = addStep(*doc, "O", s);
    loadPass(*doc);
    record(user);
    record(other);
    // A failed assertion, then something that is not even an exception class.
    const std::function<uint32_t(Step&)> failures[] = {
        [](Step&) -> uint32_t { VX_ASSERT(false, "Broken on purpose !"); return 0; },
        [](Step&) -> uint32_t { throw 42; },
    };
    for (const auto& failure : failures) {
        stepOf(thrower)->compute = failure;
        LogCapture captured;
        runPass(*doc, s->builtOnMe(), false);
        EXPECT_FALSE(captured.lines().empty());
        EXPECT_FALSE(thrower->regular());
        // The failing node's user skips itself; the rest of the pass runs.
        EXPECT_EQ(takeOrder(), (std::vector<std::string>{"O"}));
    }
    // The lock was released: the next request is served.
    stepOf(thrower)->compute = nullptr;
    runPass(*doc, {other}, false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"O"}));
}

TEST_F(EnginePass, ConfinedItemsRunInsideThePass) {
    Num* s = addValue(*doc, "S", 1.0f);
    Quelcom* loop = addStep(*doc, "L", s);
    Quelcom* body1 = addStep(*doc, "b1", s);
    Quelcom* body2 = addStep(*doc, "b2", body1);
    loadPass(*doc);
    record(body1);
    record(body2);
    std::vector<bool> answers;
    std::vector<bool> inside;
    stepOf(body1)->compute = [&](Step& op) {
        inside.push_back(doc->engine().insideConfined());
        return op.stepValue();
    };
    stepOf(loop)->compute = [&](Step& op) {
        NodeSet body{body2, body1};
        answers.push_back(doc->needsUpdateOfConfinedItems(body));
        stepOf(body2)->compute = [](Step&) { return result::kRestructured; };
        answers.push_back(doc->needsUpdateOfConfinedItems(body));
        stepOf(body2)->compute = nullptr;
        return op.stepValue();
    };
    runPass(*doc, {loop}, false);
    // Sorted by precedence inside; users are not queued by a confined evaluation.
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"b1", "b2", "b1", "b2"}));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(inside, (std::vector<bool>{true, true}));
}

TEST_F(EnginePass, ANodeDeletedWhilePendingIsNotEvaluated) {
    Num* s = addValue(*doc, "S");
    Quelcom* deleter = addStep(*doc, "D", s);
    Quelcom* victim = addStep(*doc, "V", s);
    Quelcom* survivor = addStep(*doc, "W", s);
    loadPass(*doc);
    record(victim);
    record(survivor);
    stepOf(deleter)->compute = [&](Step&) {
        victim->deleteQuelcom();
        return 0u;
    };
    runPass(*doc, s->builtOnMe(), false);
    EXPECT_EQ(takeOrder(), (std::vector<std::string>{"W"}));
    EXPECT_FALSE(doc->containsQuelcom(victim));
}

TEST(PendingQueue, OrdersByPrecedenceThenArrivalAndRemovesByIdentity) {
    std::vector<Ref<Quelcom>> nodes;
    for (int i = 0; i < 8; ++i) nodes.push_back(make<Quelcom>());
    auto n = [&](int i) { return nodes[i].get(); };
    PendingQueue q;
    EXPECT_EQ(q.popFirst(), nullptr);
    const uint32_t precedences[] = {5, 2, 5, 900000, 2, 3, 70, 5};
    for (int i = 0; i < 8; ++i) q.push(n(i), precedences[i]);
    EXPECT_TRUE(q.remove(n(2), 5));
    EXPECT_TRUE(q.remove(n(6), 1));  // looked for elsewhere when not at the given precedence
    EXPECT_FALSE(q.remove(n(6), 70));
    EXPECT_EQ(q.members(), (std::vector<Quelcom*>{n(1), n(4), n(5), n(0), n(7), n(3)}));
    EXPECT_EQ(q.popFirst(), n(1));
    q.push(n(2), 1);  // ahead of everything left
    std::vector<Quelcom*> popped;
    while (Quelcom* x = q.popFirst()) popped.push_back(x);
    EXPECT_EQ(popped, (std::vector<Quelcom*>{n(2), n(4), n(5), n(0), n(7), n(3)}));
    EXPECT_TRUE(q.empty());
}

TEST(PendingQueue, AgreesWithASortedListThroughGrowthInterleavedTakingAndRemoval) {
    // Long runs of one precedence make its array grow and reuse the room of taken nodes.
    std::vector<Ref<Quelcom>> nodes;
    for (int i = 0; i < 64; ++i) nodes.push_back(make<Quelcom>());
    std::mt19937 random(3);
    PendingQueue q;
    std::vector<std::pair<uint32_t, Quelcom*>> model;  // in queue order: precedence, then arrival
    uint32_t floor = 0;
    for (int step = 0; step < 20000; ++step) {
        const uint32_t r = random() % 10;
        if (r < 5) {
            Quelcom* n = nodes[random() % nodes.size()].get();
            const uint32_t p = floor + random() % 4;
            q.push(n, p);
            auto at = std::upper_bound(model.begin(), model.end(), p,
                                       [](uint32_t v, const auto& e) { return v < e.first; });
            model.insert(at, {p, n});
        } else if (r < 9) {
            Quelcom* got = q.popFirst();
            if (model.empty()) {
                ASSERT_EQ(got, nullptr);
                continue;
            }
            ASSERT_EQ(got, model.front().second) << "step " << step;
            floor = model.front().first;  // as in a pass: later nodes come at or after it
            model.erase(model.begin());
        } else if (!model.empty()) {
            const auto victim = model[random() % model.size()];
            ASSERT_TRUE(q.remove(victim.second, victim.first));
            model.erase(std::find(model.begin(), model.end(), victim));
        }
        ASSERT_EQ(q.size(), model.size());
        Quelcom* coming[3];
        q.firstThree(coming);
        for (size_t i = 0; i < 3; ++i) {
            const bool sameList = i < model.size() && model[i].first == model.front().first;
            ASSERT_EQ(coming[i], sameList ? model[i].second : nullptr) << "step " << step;
        }
    }
}
