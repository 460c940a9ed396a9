// Closing a document takes the root scope's elements out first to last, a bubble's own elements
// right after the bubble, and every observer told of a removal sees the elements still to go.
#include "files/FormatTestSupport.h"

#include <algorithm>

#include "bubbles/Bulle.h"
#include "collections/ExplicitContainer.h"
#include "platform/NotificationCenter.h"

using namespace vx;

namespace vxtest {
namespace {

class BubbleCloseOrderTest : public FormatTest {};

// The elements of a scope in order, each bubble followed by its own.
void walkScope(const Bulle& scope, std::vector<Object*>& out) {
    for (const Ref<Quelcom>& e : scope.myElements()) {
        out.push_back(e.get());
        if (const auto* b = as<Bulle>(e.get())) walkScope(*b, out);
    }
}

TEST_F(BubbleCloseOrderTest, ClosingRemovesElementsInScopeOrder) {
    VXDocument& doc = newDocument();
    for (int i = 0; i < 30; ++i) addParameter(doc, "p" + std::to_string(i), static_cast<float>(i));
    Bulle* b = addBubble(doc, "B");
    for (int i = 0; i < 25; ++i) addParameter(doc, "inner" + std::to_string(i), 1.0f, b);
    for (int i = 0; i < 20; ++i) addParameter(doc, "q" + std::to_string(i), static_cast<float>(i));
    auto* root = as<Bulle>(doc.rootB());
    ASSERT_NE(root, nullptr);
    std::vector<Object*> expected;
    walkScope(*root, expected);
    ASSERT_GT(expected.size(), 70u);
    std::vector<Ref<Quelcom>> held;
    for (Quelcom* n : doc.allQuelcoms()) held.emplace_back(n);

    // Each scope's elements before the close.
    auto direct = [](const Bulle& scope) {
        std::vector<Object*> out;
        for (const Ref<Quelcom>& e : scope.myElements()) out.push_back(e.get());
        return out;
    };
    const std::vector<Object*> rootBefore = direct(*root), bubbleBefore = direct(*b);

    std::vector<Object*> removed;
    size_t outOfStep = 0;
    ObserverToken token = NotificationCenter::defaultCenter().observe(Bulle::kRemoved, nullptr, [&](const Notification& n) {
        removed.push_back(n.object);
        // The scope the node left lists the elements after it, as they stood.
        const Bulle* scope = as<Bulle>(static_cast<Quelcom*>(n.object)->bubble());
        const std::vector<Object*>* before = scope == root ? &rootBefore : scope == b ? &bubbleBefore : nullptr;
        if (!before) return;
        auto at = std::find(before->begin(), before->end(), n.object);
        if (at == before->end()) return;
        if (direct(*scope) != std::vector<Object*>(at + 1, before->end())) ++outOfStep;
    });
    doc.close();
    token.reset();
    // Interface nodes and aggregate containers are no elements: only the elements are announced.
    std::vector<Object*> announced;
    for (Object* o : removed)
        if (std::find(expected.begin(), expected.end(), o) != expected.end()) announced.push_back(o);
    EXPECT_EQ(announced, expected);
    EXPECT_EQ(outOfStep, 0u);
    EXPECT_EQ(doc.quelcomCount(), 0u);
}

// A container that notes how many nodes its document still registered when it was freed.
class WatchedContainer : public ExplicitContainer {
    VX_OBJECT(WatchedContainer)
public:
    ~WatchedContainer() override {
        if (watched) registeredWhenFreed = watched->quelcomCount();
    }
    static inline VXDocument* watched = nullptr;
    static inline size_t registeredWhenFreed = 0;
};
VX_DEFINE_CLASS(WatchedContainer, ExplicitContainer, 0)

// A scope's element held by nothing else is deleted within the scope's deletion. A damaged file
// may name it as the container of a node it does not hold; that node's deletion, later in the
// close, then leaves its container: the container must still be alive, so no node is freed
// before every node has been deleted.
TEST_F(BubbleCloseOrderTest, NoNodeIsFreedBeforeEveryNodeIsDeleted) {
    VXDocument& doc = newDocument();
    Bulle* b = addBubble(doc, "B");
    Quelcom* box = add(doc, make<WatchedContainer>(), "Box", b);
    as<Container>(doc.root())->removeObject(box);  // held by its scope alone
    Parameter* named = addParameter(doc, "names Box as its container", 1.0f);
    named->setFather(box);  // which does not hold it
    WatchedContainer::watched = &doc;
    WatchedContainer::registeredWhenFreed = 12345;
    doc.close();
    WatchedContainer::watched = nullptr;
    EXPECT_EQ(WatchedContainer::registeredWhenFreed, 0u);
    EXPECT_EQ(doc.quelcomCount(), 0u);
}

}  // namespace
}  // namespace vxtest
