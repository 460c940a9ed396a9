#pragma once
// The holding rule shared by Fork and ForkNoLoop: what "Trigger" asks, which source feeds the
// held copy, and taking a new copy.
#include "core/Operation.h"
#include "core/Quelcom.h"

namespace vx::forkrules {

inline constexpr const char* kAlimentation = "Alimentation";
inline constexpr const char* kOrigin = "Origin";
inline constexpr const char* kTrigger = "Trigger";

struct Choice {
    bool hold = false;          // "Trigger" 0 while a value is held: nothing to do
    Quelcom* source = nullptr;  // the usable feed, else "Origin" (none when neither)
};

// The end of both forks' initWithRepresentant: declares the operands and makes rep (the node
// from the base init) update on every pass. Answers rep.
Ref<Quelcom> initForkOperands(Operation& fork, Ref<Quelcom> rep);

// Trigger 0 holds once the fork points somewhere; a negative trigger ignores the feed.
Choice chooseSource(const Operation& fork, const Quelcom& forkNode);

// The node the fork's node points to now, or none when it points nowhere.
Quelcom* heldValue(const Quelcom& forkNode);

// Points the fork's node at a new copy of `source` (none without source), placed in the fork
// node's scope. Answers 2.
uint32_t takeCopy(Quelcom& forkNode, Quelcom* source);

}  // namespace vx::forkrules
