#pragma once
// Turning a group of nodes of one scope into a new bubble, dissolving a bubble into the scope
// around it, the rules that decide whether a bubble may get clones, and the queries over groups of
// nodes that a front end asks before it groups. The player has no editor: vexilo-tool's "group"
// and "dissolve" use these on documents made without one.
//
// Every change goes through the calls that register their inverse with the document's undo
// manager, so a grouping or a dissolution in an undo group is undone as one.
#include <string>
#include <vector>

#include "platform/Ref.h"

namespace vx {

class Bulle;
class Quelcom;

class BubbleGrouping {
public:
    static constexpr const char* kNotSameLevel = "Bubble objects are not in same level";

    // Makes `bubble` (a new empty bubble with its BubbleOp) hold the group, inside `context`:
    // the group's nodes become its elements, and its interface is computed from the links that
    // cross its boundary. False (logged) when the nodes do not all lie in one scope or one of
    // them is a bubble with a clone; the bubble is then left half built and is to be dropped.
    static bool initFromGroupOfOperations(Bulle& bubble, const std::vector<Quelcom*>& group, Bulle& context);
    // Appends the group's nodes as elements; false when they do not all share the first one's
    // scope, or one is a bubble with a clone (it is still taken).
    static bool buildMyElementsWith(Bulle& bubble, const std::vector<Quelcom*>& group);
    // The interface of a freshly grouped bubble: an operand per distinct outside node read inside,
    // a result per inside node read outside (or read by nothing).
    static void computeBoundaries(Bulle& bubble);
    // Puts the elements back into the enclosing scope, rewires the readers of every interface
    // node to the node it stood for, and deletes the bubble.
    static void deleteBubble(Bulle& bubble);

    // Clone eligibility.
    static bool canHaveClone(const Bulle& bubble);
    static bool isFreeBulleWise(Quelcom* node);

    // Group queries.
    static bool canMakeBulleWith(const std::vector<Quelcom*>& group);
    static std::vector<Quelcom*> consolidate(const std::vector<Quelcom*>& group);
    // The items of the outermost level among them; none (empty) when one lies elsewhere.
    static std::vector<Quelcom*> maxLevelObjectsIn(const std::vector<Quelcom*>& group);
    // The nodes read by the group that are not in it.
    static std::vector<Quelcom*> operandsOfGroup(const std::vector<Quelcom*>& group);
};

}  // namespace vx
