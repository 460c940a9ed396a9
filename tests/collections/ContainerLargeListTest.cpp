// Content lists long enough for their members to be counted: removal by identity goes last to
// first over every occurrence (so that undoing puts each back where it stood), membership follows
// every kind of edit, and taking members from the front keeps the rest in order.
#include "collections/CollectionsTestSupport.h"

using namespace vx;
using vxtest::countIn;
using vxtest::members;
using vxtest::named;

namespace {

class ContainerLargeListTest : public vxtest::CollectionsTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 60; ++i) nodes.push_back(named("n" + std::to_string(i)));
    }
    std::vector<Quelcom*> pointers(const std::vector<Ref<Quelcom>>& list) const {
        std::vector<Quelcom*> out;
        for (const auto& n : list) out.push_back(n.get());
        return out;
    }
    std::vector<Ref<Quelcom>> nodes;
};

TEST_F(ContainerLargeListTest, RemovingEveryOccurrenceUndoesInPlace) {
    vxtest::StandInDocument doc;
    vxtest::RecordingUndo undo;
    doc.undo = &undo;
    Ref<ExplicitContainer> e = make<ExplicitContainer>();
    e->setDocument(&doc);
    for (const auto& n : nodes) e->addObject(n.get());
    Quelcom* x = nodes[7].get();
    e->insertObject(x, 0);
    e->insertObject(x, 40);
    e->addObject(x);
    const std::vector<Quelcom*> before = members(*e);
    const size_t registered = undo.entries.size();

    e->removeObject(x);
    EXPECT_FALSE(e->containsObjectIdenticalTo(x));
    EXPECT_EQ(countIn(x->whereUsed(), e.get()), 0u);
    EXPECT_EQ(members(*e).size(), before.size() - 4);
    ASSERT_EQ(undo.entries.size(), registered + 4);
    for (int i = 0; i < 4; ++i) undo.runUndo();
    EXPECT_EQ(members(*e), before);
    EXPECT_EQ(countIn(x->whereUsed(), e.get()), 4u);
    EXPECT_EQ(e->indexOfObjectIdenticalTo(x), 0u);  // the first occurrence
    doc.undo = nullptr;
}

TEST_F(ContainerLargeListTest, MembershipFollowsEveryEdit) {
    Ref<Container> c = make<Container>();
    for (const auto& n : nodes) c->addObject(n.get());
    Ref<Quelcom> stranger = named("stranger");
    c->replaceObjectAtIndex(10, stranger.get());
    EXPECT_TRUE(c->containsObjectIdenticalTo(stranger.get()));
    EXPECT_FALSE(c->containsObjectIdenticalTo(nodes[10].get()));
    EXPECT_EQ(c->indexOfObjectIdenticalTo(stranger.get()), 10u);
    c->removeObjectAtIndex(59);
    EXPECT_FALSE(c->containsObjectIdenticalTo(nodes[59].get()));
    EXPECT_EQ(c->indexOfObjectIdenticalTo(nodes[58].get()), 58u);
    c->setContent({nodes[1], nodes[2]});
    EXPECT_FALSE(c->containsObjectIdenticalTo(stranger.get()));
    EXPECT_TRUE(c->containsObjectIdenticalTo(nodes[2].get()));
    for (const auto& n : nodes) c->addObject(n.get());
    c->removeAllObjects();
    for (const auto& n : nodes) {
        EXPECT_FALSE(c->containsObjectIdenticalTo(n.get()));
        EXPECT_TRUE(n->whereUsed().empty());
    }
}

TEST_F(ContainerLargeListTest, TakingMembersFromTheFrontKeepsTheRestInOrder) {
    Ref<Container> c = make<Container>();
    for (const auto& n : nodes) c->addObject(n.get());
    std::vector<Quelcom*> expected = pointers(nodes);
    for (int i = 0; i < 45; ++i) {
        c->removeObject(expected.front());
        expected.erase(expected.begin());
        ASSERT_EQ(members(*c), expected);
    }
    // The front fills again, and the members drawn come from the content as it stands.
    c->insertObject(nodes[0].get(), 0);
    expected.insert(expected.begin(), nodes[0].get());
    EXPECT_EQ(members(*c), expected);
    const uint32_t path[] = {0};
    EXPECT_EQ(c->exploreStack(path, 1), nodes[0].get());
    EXPECT_EQ(c->drawList().size(), expected.size());
}

}  // namespace
