// Order of a scope's elements in scopes large enough to be counted: deletion empties a bubble
// first to last with its vignettes in step at every notification, removals anywhere keep the
// others in order, a root scope made from a list follows the list, and rebuilt vignettes are
// each element's first unused representative.
#include <random>

#include "bubbles/BubbleTestSupport.h"
#include "core/Vignette.h"

using namespace vx;
using vxtest::userNode;

namespace {

class BubbleElementOrderTest : public vxtest::BubblesTest {
protected:
    static Ref<Vignette> vignetteOf(Quelcom* node) {
        Ref<Vignette> v = make<Vignette>();
        v->setRepresentant(node);
        return v;
    }

    // n elements held by the document, each with its vignette.
    void fill(Bulle& b, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            Ref<Quelcom> e = userNode("e" + std::to_string(i));
            e->setDocument(&doc);
            elements.push_back(e);
            vignettes.push_back(vignetteOf(e.get()));
        }
        b.initFromState(elements, vignettes, {}, {});
    }

    Bulle::NodeList elements;
    Bulle::NodeList vignettes;
};

TEST_F(BubbleElementOrderTest, DeletionEmptiesTheBubbleFirstToLast) {
    Ref<Bulle> b = bubble("B");
    fill(*b, 40);
    std::vector<Object*> removed;
    size_t outOfStep = 0;
    ObserverToken token = NotificationCenter::defaultCenter().observe(Bulle::kRemoved, nullptr, [&](const Notification& n) {
        if (n.object == b.get()) return;  // the bubble leaving the root scope
        removed.push_back(n.object);
        // Whoever is told sees the elements still to go, in order, with their vignettes.
        const size_t gone = removed.size();
        const Bulle::NodeList rest(elements.begin() + static_cast<std::ptrdiff_t>(gone), elements.end());
        const Bulle::NodeList restV(vignettes.begin() + static_cast<std::ptrdiff_t>(gone), vignettes.end());
        if (!(b->myElements() == rest) || !(b->vignettes() == restV)) ++outOfStep;
    });
    b->deleteQuelcom();
    token.reset();
    std::vector<Object*> expected;
    for (const auto& e : elements) expected.push_back(e.get());
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(outOfStep, 0u);
    EXPECT_TRUE(b->myElements().empty() && b->vignettes().empty());
    for (const auto& e : elements) EXPECT_FALSE(doc.contains(e.get()));
}

TEST_F(BubbleElementOrderTest, RemovalsAnywhereKeepTheOthersInStep) {
    Ref<Bulle> b = bubble("B");
    fill(*b, 40);
    Bulle::NodeList expectE = elements, expectV = vignettes;
    // The last, the first, one of the back half, one of the front half, one absent.
    for (size_t at : {size_t(39), size_t(0), size_t(25), size_t(5)}) {
        Quelcom* e = expectE[at].get();
        b->removeElement(e);
        expectE.erase(expectE.begin() + static_cast<std::ptrdiff_t>(at));
        expectV.erase(expectV.begin() + static_cast<std::ptrdiff_t>(at));
        EXPECT_FALSE(b->hasElement(e));
    }
    Ref<Quelcom> stranger = userNode("stranger");
    b->removeElement(stranger.get());
    EXPECT_TRUE(b->myElements() == expectE);
    EXPECT_TRUE(b->vignettes() == expectV);
    // A node taken out comes back at the end.
    b->addElement(elements[0].get());
    EXPECT_EQ(b->myElements().back().get(), elements[0].get());
    EXPECT_TRUE(b->hasElement(elements[0].get()));
}

TEST_F(BubbleElementOrderTest, ARootScopeFromAListFollowsTheList) {
    Bulle::NodeList nodes;
    for (int i = 0; i < 50; ++i) nodes.push_back(userNode("n" + std::to_string(i)));
    Ref<Bulle> elsewhere = bubble("elsewhere");
    elsewhere->addElement(nodes[3].get());  // already in a scope: left out
    Bulle::NodeList list = nodes;
    list.push_back(nodes[10]);  // listed twice: added once, where it first stands
    vxtest::Posts added(Bulle::kAdded);
    Ref<RootBulle> built = RootBulle::rootBulleWithRoot(list);
    Bulle::NodeList expected;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (i != 3) expected.push_back(nodes[i]);
    EXPECT_TRUE(built->myElements() == expected);
    std::vector<Object*> expectedPosts;
    for (const auto& n : expected) expectedPosts.push_back(n.get());
    EXPECT_EQ(added.objects, expectedPosts);
    for (const auto& n : expected) EXPECT_EQ(n->bubble(), built.get());
    EXPECT_EQ(nodes[3]->bubble(), elsewhere.get());
    built->deleteQuelcom();
}

// The first old entry not yet taken that stands for the element, by a plain walk.
Bulle::NodeList firstUnusedRepresentatives(const Bulle::NodeList& elements, const Bulle::NodeList& old) {
    std::vector<bool> used(old.size(), false);
    Bulle::NodeList out;
    for (const auto& e : elements)
        for (size_t j = 0; j < old.size(); ++j) {
            const auto* v = dynamic_cast<const Vignette*>(old[j].get());
            const bool stands = old[j].get() == e.get() || (v && v->representant() == e.get());
            if (!used[j] && stands) {
                used[j] = true;
                out.push_back(old[j]);
                break;
            }
        }
    return out;
}

TEST_F(BubbleElementOrderTest, RebuiltVignettesAreEachElementsFirstUnusedOne) {
    Ref<Bulle> b = bubble("B");
    Bulle::NodeList elems;
    for (int i = 0; i < 30; ++i) elems.push_back(userNode("e" + std::to_string(i)));
    Bulle::NodeList old;
    for (int i = 0; i < 30; i += 2) old.push_back(vignetteOf(elems[i].get()));
    for (int i = 0; i < 30; i += 3) old.push_back(vignetteOf(elems[i].get()));  // second ones
    std::shuffle(old.begin(), old.end(), std::mt19937(3));
    // A vignette that is itself an element stands for itself and for the node it represents:
    // taken for the one, it is not there for the other.
    Ref<Vignette> both = vignetteOf(elems[1].get());
    Ref<vxtest::KeyedOp> op = make<vxtest::KeyedOp>();
    both->initWithOperation(op.get());
    elems.insert(elems.begin(), both);
    old.insert(old.begin() + 4, both);
    elems.push_back(elems[5]);  // an element listed twice gets its second vignette
    b->initFromState(elems, old, {}, {});
    const Bulle::NodeList expected = firstUnusedRepresentatives(elems, old);
    b->reconstructVignettes();
    ASSERT_EQ(b->vignettes().size(), elems.size());
    size_t k = 0;
    for (size_t i = 0; i < elems.size(); ++i) {
        const Quelcom* v = b->vignettes()[i].get();
        const bool reused = std::any_of(old.begin(), old.end(), [&](const Ref<Quelcom>& o) { return o.get() == v; });
        if (!reused) {
            // Made anew: it stands for its element.
            EXPECT_EQ(static_cast<const Vignette*>(v)->representant(), elems[i].get()) << i;
            continue;
        }
        ASSERT_LT(k, expected.size());
        EXPECT_EQ(v, expected[k++].get()) << i;
    }
    EXPECT_EQ(k, expected.size());
}

// The consistency pass by a plain walk: for each element, its vignette in place, else the first
// later one moved up (and the pass ends), else a new one appended.
Bulle::NodeList consistentByWalk(const Bulle::NodeList& elements, Bulle::NodeList v) {
    auto stands = [](const Quelcom* entry, const Quelcom* node) {
        const auto* vig = dynamic_cast<const Vignette*>(entry);
        return entry && (entry == node || (vig && vig->representant() == node));
    };
    if (v.size() == elements.size()) return v;
    for (size_t i = 0; i < elements.size(); ++i) {
        Quelcom* e = elements[i].get();
        if (i < v.size() && stands(v[i].get(), e)) continue;
        size_t later = v.size();
        for (size_t j = i + 1; j < v.size() && later == v.size(); ++j)
            if (stands(v[j].get(), e)) later = j;
        if (later < v.size()) {
            Ref<Quelcom> moved = v[later];
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(later));
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(i, v.size())), moved);
            break;
        }
        Ref<Vignette> made = make<Vignette>();
        made->setRepresentant(e);
        v.push_back(made);
    }
    while (v.size() > elements.size()) v.pop_back();
    return v;
}

TEST_F(BubbleElementOrderTest, TheConsistencyPassMatchesAPlainWalk) {
    Bulle::NodeList elems;
    for (int i = 0; i < 40; ++i) elems.push_back(userNode("e" + std::to_string(i)));
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Some elements without a vignette, some with two, shuffled, now and then one too many.
        Bulle::NodeList old;
        for (size_t i = 0; i < elems.size(); ++i) {
            if (random() % 4 == 0) continue;
            old.push_back(vignetteOf(elems[i].get()));
            if (random() % 5 == 0) old.push_back(vignetteOf(elems[i].get()));
        }
        if (round % 2 == 0) std::shuffle(old.begin(), old.end(), random);
        if (round % 3 == 0) old.push_back(elems[random() % elems.size()]);  // an element in its own slot
        Ref<Bulle> b = make<Bulle>();
        b->initFromState(elems, old, {}, {});
        b->checkConsistency();
        const Bulle::NodeList expected = consistentByWalk(elems, old);
        ASSERT_EQ(b->vignettes().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Quelcom* got = b->vignettes()[i].get();
            const bool wasThere = std::any_of(old.begin(), old.end(), [&](const Ref<Quelcom>& o) { return o.get() == got; });
            const bool expectOld =
                std::any_of(old.begin(), old.end(), [&](const Ref<Quelcom>& o) { return o.get() == expected[i].get(); });
            ASSERT_EQ(wasThere, expectOld) << i;
            if (expectOld) {
                EXPECT_EQ(got, expected[i].get()) << i;
            } else {
                EXPECT_EQ(static_cast<const Vignette*>(got)->representant(),
                          static_cast<const Vignette*>(expected[i].get())->representant())
                    << i;
            }
        }
    }
}

}  // namespace
