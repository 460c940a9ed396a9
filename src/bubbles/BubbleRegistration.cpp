/*
 * Runs the layer's class registration once per process, then attaches small adapters so that a
 * caller knowing just a method's name and signature can reach the scopes. The adapters downcast
 * their node without a check, so each must be called with a node of the class it was found on.
 */
#include "bubbles/BubbleRegistration.h"

#include <mutex>
#include <vector>

#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/BulleContainer.h"
#include "bubbles/Clone.h"
#include "bubbles/InvisibleId.h"
#include "bubbles/Molasse.h"
#include "bubbles/RootBulle.h"
#include "bubbles/RoutingId.h"
#include "collections/CollectionRegistration.h"
#include "collections/Container.h"
#include "core/NodeSet.h"
#include "platform/Class.h"

namespace vx {

void registerBubbleClasses() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished; if it throws, the next call tries
    // again.
    std::call_once(once, [] {
        // Goes first because Container, which belongs to the collections, receives a method below.
        registerCollectionClasses();
        Bulle::staticClass();
        RootBulle::staticClass();
        BubbleOp::staticClass();
        BulleContainer::staticClass();
        RoutingId::staticClass();
        InvisibleId::staticClass();
        Molasse::staticClass();
        Clone::staticClass();

        using NodeList = std::vector<Quelcom*>;
        // Serves both the NodeRow and the vector lists. The result is a snapshot of raw pointers:
        // later edits of the scope do not show in it, and it keeps no node alive.
        auto plain = [](const auto& list) { return NodeList(list.begin(), list.end()); };
        RootBulle::staticClass().addMethod<Ref<Quelcom>(const NodeList&)>(
            "rootBulleWithRoot:", [](const NodeList& nodes) { return RootBulle::makeRootScope(nodes); });
        const Class& bulle = Bulle::staticClass();
        bulle.addMethod<NodeList(Quelcom&)>("myElements",
                                            [plain](Quelcom& s) { return plain(static_cast<Bulle&>(s).myElements()); });
        bulle.addMethod<NodeList(Quelcom&)>("operands",
                                            [plain](Quelcom& s) { return plain(static_cast<Bulle&>(s).operands()); });
        bulle.addMethod<NodeList(Quelcom&)>("results",
                                            [plain](Quelcom& s) { return plain(static_cast<Bulle&>(s).results()); });
        bulle.addMethod<void(Quelcom&)>("checkConsistency", [](Quelcom& s) { static_cast<Bulle&>(s).checkConsistency(); });
        bulle.addMethod<void(Quelcom&, NodeSet&)>(
            "bundleContentsRecursively:", [](Quelcom& s, NodeSet& set) { static_cast<Bulle&>(s).bundleContentsRecursively(set); });
        // Container needs its own entry because the adapter on Bulle casts to Bulle.
        Container::staticClass().addMethod<void(Quelcom&, NodeSet&)>(
            "bundleContentsRecursively:",
            [](Quelcom& c, NodeSet& set) { static_cast<Container&>(c).bundleContentsRecursively(set); });
    });
}

}  // namespace vx
