/*
 * Registers the clock classes and three queries on them, each wrapped in a lambda that casts the
 * object to its class and the result to float.
 */
#include "flow/ClockRegistration.h"

#include "core/NamedQuery.h"
#include "flow/Sequencer.h"
#include "flow/Timer.h"
#include "platform/Class.h"

namespace vx {

void registerClockClasses() {
    // The static's initialiser runs on the first call only, so repeated calls add no query twice.
    static const bool done = [] {
        addQuery(Timer::staticClass(), "ELAPSED",
                 [](Object& timer) { return static_cast<float>(static_cast<Timer&>(timer).queryELAPSED()); });
        addQuery(Sequencer::staticClass(), "INDEX",
                 [](Object& seq) { return static_cast<float>(static_cast<Sequencer&>(seq).queryINDEX()); });
        addQuery(Sequencer::staticClass(), "LEFT",
                 [](Object& seq) { return static_cast<float>(static_cast<Sequencer&>(seq).queryLEFT()); });
        return true;
    }();
    (void)done;
}

}  // namespace vx
