#include "files/NodeArchive.h"

#include "platform/Array.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

std::vector<Quelcom*> usersFirstOrder(const std::vector<Quelcom*>& nodes) {
    NodeSet members;
    members.insertAll(nodes);
    NodeSet placed;
    std::vector<Quelcom*> out;
    out.reserve(nodes.size());
    // Post-order over users, with an explicit stack: users are placed before the node.
    struct Frame {
        Quelcom* node;
        std::vector<Quelcom*> users;
        size_t next;
    };
    std::vector<Frame> stack;
    NodeSet entered;
    for (Quelcom* root : nodes) {
        if (!entered.insert(root)) continue;
        stack.push_back(Frame{root, root->builtOnMe(), 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.users.size()) {
                Quelcom* u = f.users[f.next++];
                if (members.contains(u) && entered.insert(u)) stack.push_back(Frame{u, u->builtOnMe(), 0});
                continue;
            }
            if (placed.insert(f.node)) out.push_back(f.node);
            stack.pop_back();
        }
    }
    return out;
}

std::vector<uint8_t> archiveNodes(const std::vector<Quelcom*>& nodes, NodeCoderContext& context) {
    auto list = make<MutableArray>();
    for (Quelcom* n : usersFirstOrder(nodes)) list->addObject(Ref<Object>(n));
    return TypedArchiver::archivedDataWithRootObject(list.get(), &context);
}

std::vector<Ref<Quelcom>> unarchiveNodes(std::span<const uint8_t> data, NodeCoderContext& context,
                                         std::string* error) {
    std::string why;
    Ref<Object> root = TypedUnarchiver::unarchiveObjectWithData(data, &why, &context);
    std::vector<Ref<Quelcom>> out;
    auto* list = as<Array>(root.get());
    if (!list) {
        if (error) *error = why.empty() ? "the root object is not a list of nodes" : why;
        return out;
    }
    for (const Ref<Object>& o : list->objects())
        if (auto* q = as<Quelcom>(o.get())) out.emplace_back(q);
    if (error) error->clear();
    return out;
}

}  // namespace vx
