#include "network/NetworkRegistration.h"

#include <csignal>
#include <mutex>

#include "core/NamedQuery.h"
#include "network/Broadcast.h"

namespace vx {

void registerNetworkClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        Broadcast::staticClass();
        addQuery(Broadcast::staticClass(), "LISTENERS",
                 [](Object& r) { return static_cast<Broadcast&>(r).queryLISTENERS(); });
        // A peer that closes its end must not end the process through a write.
        std::signal(SIGPIPE, SIG_IGN);
    });
}

}  // namespace vx
