/*
 * Registers the flow classes by calling staticClass() on each for its side effect alone, dropping
 * the result.
 */
#include "flow/FlowRegistration.h"

#include "flow/Bucle.h"
#include "flow/Choose.h"
#include "flow/Convergence.h"
#include "flow/ClockRegistration.h"
#include "flow/Fork.h"
#include "flow/ForkNoLoop.h"
#include "flow/Propagate.h"
#include "platform/Class.h"

namespace vx {

void registerFlowClasses() {
    Bucle::staticClass();
    Convergence::staticClass();
    Fork::staticClass();
    ForkNoLoop::staticClass();
    Choose::staticClass();
    Propagate::staticClass();
    // A class registered in there needs no line of its own here.
    registerClockClasses();
}

}  // namespace vx
