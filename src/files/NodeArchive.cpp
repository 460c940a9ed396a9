/*
 * Wraps a set of nodes in one list object so that they travel as a single archive root, and
 * unwraps that list on reading. The caller's context serves the coding in both directions.
 */
#include "files/NodeArchive.h"

#include "platform/Array.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

std::vector<uint8_t> archiveNodes(const std::vector<Quelcom*>& nodes, NodeCoderContext& context) {
    auto list = make<MutableArray>();
    for (Quelcom* n : nodes) list->addObject(Ref<Object>(n));
    return TypedArchiver::archivedDataWithRootObject(list.get(), &context);
}

std::vector<Ref<Quelcom>> unarchiveNodes(std::span<const uint8_t> data, NodeCoderContext& context,
                                         std::string* error) {
    std::string why;
    Ref<Object> root = TypedUnarchiver::unarchiveObjectWithData(data, &why, &context);
    std::vector<Ref<Quelcom>> out;
    auto* list = as<Array>(root.get());
    if (!list) {
        // `why` is empty when the data decoded properly but its root is something other than a
        // list.
        if (error) *error = why.empty() ? "the root object is not a list of nodes" : why;
        return out;
    }
    // Entries that are not nodes are passed over without an error.
    for (const Ref<Object>& o : list->objects())
        if (auto* q = as<Quelcom>(o.get())) out.emplace_back(q);
    if (error) error->clear();
    return out;
}

}  // namespace vx
