// Sequencers in real documents: one request walks a container's members over the passes of one
// update cycle through the spell stack, "Post" comes after the last member, nested sequencers
// walk their lists inside one another, and a sequence whose source goes bad ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClockTestSupport.h"
#include "core/NamedQuery.h"
#include "flow/Choose.h"
#include "platform/Log.h"

namespace clocktest {
namespace {

// The helpers return borrowed pointers. The local reference ends with the helper, so a node has to
// join the document before it is handed out.
class SequencerTest : public ClockDocumentTest {
protected:
    // A container of the document holding new numbers of the given values.
    ExplicitContainer* list(const std::vector<float>& values) {
        Ref<ExplicitContainer> c = make<ExplicitContainer>();
        for (float v : values) {
            Ref<Parameter> p = Parameter::withValue(v);
            c->addObject(p.get());
        }
        c->setDocument(doc.get());
        return c.get();
    }
    // Returns the operation; its node is `representant()`. A null source leaves the slot
    // unconnected, which the definition test relies on.
    Sequencer* sequencer(Quelcom* source) {
        Ref<Quelcom> node = Operation::makeNode<Sequencer>();
        node->setName("Seq");
        auto* seq = static_cast<Sequencer*>(node->operation());
        if (source) seq->connect(source, Sequencer::kSourceKey);
        node->setDocument(doc.get());
        return seq;
    }
    static float query(Operation& op, const char* selector) {
        const QueryMethod* q = findQuery(op, selector);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. A missing query
        // therefore fails the test and yields -1 instead of calling through null.
        EXPECT_NE(q, nullptr) << selector;
        return q ? (*q)(op) : -1.0f;
    }
};

TEST_F(SequencerTest, OneRequestWalksTheMembersInOrderThenSchedulesPost) {
    ExplicitContainer* c = list({10, 20, 30});
    Sequencer* seq = sequencer(c);
    Quelcom* node = seq->representant();
    // This probe reads the sequencer's node, which stands for the current member, so it is
    // computed once per member; the other reads the "Post" output.
    Probe* each = probe(node);
    Probe* post = probe(seq->postOutput());
    std::vector<float> index, left;
    // Runs before the probe records its input, so entry i of `index` and `left` belongs to entry i
    // of `seen()`. Both vectors are read after `runPass` has waited for the engine to be idle.
    each->onCompute = [&] {
        index.push_back(query(*seq, "queryINDEX:"));
        left.push_back(query(*seq, "queryLEFT:"));
    };

    const uint64_t passesBefore = doc->engine().completedPasses();
    runPass({node}, true);
    EXPECT_EQ(doc->engine().completedPasses(), passesBefore + 1);  // one request, repeated inside

    EXPECT_EQ(each->seen(), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(each->nodes(), (std::vector<Quelcom*>{c->objertAtIndex(0), c->objertAtIndex(1), c->objertAtIndex(2)}));
    EXPECT_EQ(index, (std::vector<float>{0, 1, 2}));
    // The current member counts as left: with three members, index 0 gives 3 and index 2 gives 1.
    // Once the walk is over the index is 3 and nothing is left.
    EXPECT_EQ(left, (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(query(*seq, "queryLEFT:"), 0.0f);
    EXPECT_EQ(seq->currentIndex(), 3u);
    // ASSERT, because the next check reads the first stamp and needs it to exist.
    ASSERT_EQ(post->count(), 1u);
    EXPECT_GT(post->stamps()[0], each->stamps().back());  // after the last member
    EXPECT_TRUE(doc->spellStack().empty());

    // A new request starts the walk again from the first member.
    runPass({node}, false);
    // The probe's record accumulates over requests, so the second walk appends its three values.
    // This request is not an edit, and it restarts the walk all the same.
    EXPECT_EQ(each->seen(), (std::vector<float>{10, 20, 30, 10, 20, 30}));
    EXPECT_EQ(post->count(), 2u);
    EXPECT_TRUE(doc->spellStack().empty());
}

// With no member to point at, the node resolves to nothing and the probe on it is not computed,
// while "Post" still comes once.
TEST_F(SequencerTest, AnEmptyContainerSchedulesPostOnTheFirstPass) {
    Sequencer* seq = sequencer(list({}));
    Probe* each = probe(seq->representant());
    Probe* post = probe(seq->postOutput());
    runPass({seq->representant()}, true);
    EXPECT_EQ(each->count(), 0u);
    EXPECT_EQ(post->count(), 1u);
    EXPECT_EQ(seq->representant()->indirection(), nullptr);
    EXPECT_EQ(seq->queryLEFT(), 0u);
    EXPECT_TRUE(doc->spellStack().empty());
}

TEST_F(SequencerTest, OutputsJoinTheDocumentAndComeRightAfterTheSequencer) {
    Sequencer* seq = sequencer(list({1}));
    Quelcom* node = seq->representant();
    EXPECT_TRUE(seq->multipleOutput());
    // The sequencer's own node is one of its outputs, between "Init" and "Post".
    EXPECT_EQ(seq->outputs(), (std::vector<Quelcom*>{seq->initOutput(), node, seq->postOutput()}));
    EXPECT_EQ(seq->initOutput()->nameText(), "Init");
    EXPECT_EQ(seq->postOutput()->nameText(), "Post");
    runPass({node}, true);
    for (Parameter* out : {seq->initOutput(), seq->postOutput()}) {
        EXPECT_EQ(out->specialLink(), node);
        // The cast makes both sides pointers to the same base type for the comparison.
        EXPECT_EQ(out->document(), static_cast<DocumentHooks*>(doc.get()));
        // The outputs have no operands; what ties them to the sequencer is the special link. Their
        // precedence of one more than the node's therefore cannot come from an operand.
        EXPECT_TRUE(out->operation()->operands().empty());
        EXPECT_EQ(out->cachePrecedence(), node->cachePrecedence() + 1);
    }
    EXPECT_EQ(seq->givePrecedenceTo(node), 1u);

    // A sequencer that goes leaves outputs that no longer refer to it.
    Ref<Parameter> post(seq->postOutput());
    node->deleteQuelcom();
    EXPECT_EQ(post->specialLink(), nullptr);
}

// The operations are driven directly, without the engine. A missing source gives status 1, a
// number as source gives 256, and an empty container is a valid source with status 0.
TEST_F(SequencerTest, DefinitionNeedsAContainerSource) {
    Sequencer* none = sequencer(nullptr);
    none->updateDefinition();
    EXPECT_EQ(none->status(), 1u);
    EXPECT_EQ(none->performOperation(), 1u);
    // The qualified name is needed: the variable `number` is already in scope in its own
    // initializer and hides the helper.
    Sequencer* number = sequencer(ClockDocumentTest::number(3));
    number->updateDefinition();
    EXPECT_EQ(number->status(), 256u);
    EXPECT_FALSE(number->defined());
    Sequencer* good = sequencer(list({}));
    good->updateDefinition();
    EXPECT_EQ(good->status(), 0u);
    EXPECT_TRUE(good->defined());
    EXPECT_TRUE(doc->spellStack().empty());
}

// The outer sequencer points at `a`, and the inner one walks 1 and 2 and then posts; the outer
// moves on to `b`, and the inner walks 3 and posts again. After that comes the outer "Post". The
// request names just the outer node; the inner one is reached downstream.
TEST_F(SequencerTest, NestedSequencersWalkTheInnerListsInsideTheOuterOne) {
    ExplicitContainer* a = list({1, 2});
    ExplicitContainer* b = list({3});
    Ref<ExplicitContainer> outerList = make<ExplicitContainer>();
    outerList->addObject(a);
    outerList->addObject(b);
    outerList->setDocument(doc.get());
    Sequencer* outer = sequencer(outerList.get());
    Sequencer* inner = sequencer(outer->representant());  // its source is what the outer points at
    Probe* each = probe(inner->representant());
    Probe* innerPost = probe(inner->postOutput());
    Probe* outerPost = probe(outer->postOutput());

    runPass({outer->representant()}, true);
    EXPECT_EQ(each->seen(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(innerPost->count(), 2u);  // once per inner list
    ASSERT_EQ(outerPost->count(), 1u);
    EXPECT_GT(outerPost->stamps()[0], innerPost->stamps().back());
    EXPECT_TRUE(doc->spellStack().empty());
}

// Both rounds share one document, but each builds its own choice, sequencer, probes and log
// capture, so counts and messages start afresh.
TEST_F(SequencerTest, ASequenceWhoseSourceGoesBadEndsInsteadOfRepeatingForEver) {
    enum class Fault { SourceNoLongerAContainer, SourceNotUsable };
    for (Fault fault : {Fault::SourceNoLongerAContainer, Fault::SourceNotUsable}) {
        SCOPED_TRACE(int(fault));
        // The source is a choice that points at the list.
        ExplicitContainer* c = list({1, 2, 3, 4});
        Ref<Quelcom> choice = Operation::makeNode<Choose>();
        choice->operation()->connect(c, "One");
        // The pick of 1 selects "One", the list.
        choice->operation()->connect(number(1), "Pick");
        choice->setDocument(doc.get());
        Sequencer* seq = sequencer(choice.get());
        Probe* each = probe(seq->representant());
        Probe* post = probe(seq->postOutput());
        Parameter* notAList = number(7);
        each->onCompute = [&] {
            // The count grows after this hook has run, so it is 0 during the first member and 1
            // during the second.
            if (each->count() != 1) return;  // during the second member
            if (fault == Fault::SourceNoLongerAContainer)
                choice->setIndirection(notAList);
            else
                choice->setRegular(false);
        };

        LogCapture logs;
        runPass({choice.get()}, true);  // ends: waitUntilIdle would time out otherwise
        // The fault is set while the second member is being computed, and the sequencer still
        // points at that member, so 2 is recorded. The next step finds the bad source: 3 and 4 are
        // not visited, and "Post" is not scheduled, since the walk did not reach its end.
        EXPECT_EQ(each->seen(), (std::vector<float>{1, 2}));
        EXPECT_EQ(post->count(), 0u);
        EXPECT_TRUE(doc->spellStack().empty());
        // Each fault is told apart by its own message: a source that is no container cannot be
        // stepped through, an unusable one was not computed.
        EXPECT_TRUE(logs.contains(fault == Fault::SourceNoLongerAContainer ? "cannot step" : "was not computed"));
        // The choice stays in the document for the next round, so its regular state is put back.
        choice->setRegular(true);
    }
}

}  // namespace
}  // namespace clocktest
