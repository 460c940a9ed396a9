#pragma once
// Routing identities make their node an alias of another node: the node's indirection points at
// the node connected under the single key "Invisible", so every operation that reads the routing
// node reads that node. No value is ever copied.
//
//  - RoutingId: the plain routing identity (a connection drawn through a chosen place).
//  - InvisibleId (InvisibleId.h): the identity of bubble interface nodes.
//  - Molasse (Molasse.h): a routing identity that first spends a fixed amount of processor time.
#include <string_view>

#include "core/Operation.h"

namespace vx {

class RoutingId : public Operation {
    VX_OBJECT(RoutingId)
public:
    static constexpr std::string_view kInvisible = "Invisible";

    RoutingId();
    ~RoutingId() override;

    // Declares "Invisible".
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;

    using Operation::connect;
    // A node without document first takes its scope's; after the ordinary connection the node
    // points at `node` at once, before any update.
    void connect(Quelcom* node, std::string_view key) override;
    // The single slot, through connect (so the alias follows the redirection).
    uint32_t redirectOperandIdenticalTo(Quelcom* old, Quelcom* towards) override;
    // With a node being removed: the routing node's users are redirected to it directly, then the
    // routing operation lets it go. Answers the redirections of the latter step.
    uint32_t detachOperandIdenticalTo(Quelcom* node) override;

    // Status 1 while "Invisible" resolves to nothing.
    void updateDefinition() override;
    // Points the node at the declared "Invisible" node (or at none). Answers 2.
    uint32_t performOperation() override;

    bool indirection() const override { return true; }
    const Class& expectedResult() const override;
    // The class named "VRouting" (none in the player).
    const Class* vignetteClass() const override;

protected:
    // Makes the representant an alias of the declared node.
    void pointAtDeclared();
};

}  // namespace vx
