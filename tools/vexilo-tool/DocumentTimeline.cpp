#include "DocumentTimeline.h"

#include "core/Quelcom.h"
#include "files/DocumentLock.h"

namespace vxtool {

DocumentTimeline::DocumentTimeline(vx::VXDocument& doc, vx::ManualMainLoop& loop)
    : doc_(doc), loop_(loop), start_(doc.stopSequenceTime()) {
    vx::DocumentLock hold(doc);
    for (vx::Quelcom* n : doc.allQuelcoms())
        if (auto* timer = dynamic_cast<vx::Timer*>(n->operation())) {
            timer->holdTicksAfter(start_);
            timers_.emplace_back(timer);
        }
}

bool DocumentTimeline::tickDue(double time) const {
    for (const vx::Ref<vx::Timer>& timer : timers_)
        if (timer->hasTickDueBy(time)) return true;
    return false;
}

bool DocumentTimeline::runTo(double seconds, vx::Duration timeout) {
    const double time = start_ + seconds;
    for (const vx::Ref<vx::Timer>& timer : timers_) timer->holdTicksAfter(time);
    const vx::TimePoint deadline = vx::deadlineAfter(timeout);
    for (;;) {
        const vx::TimePoint now = vx::SteadyClock::now();
        if (now >= deadline ||
            !loop_.runUntil([&] { return doc_.sequenceTime() >= time && !tickDue(time); }, deadline - now))
            return false;
        // The pass of the last tick ends before the lock is ours; a pass may have started a timer
        // whose first period ends by then too.
        vx::DocumentLock hold(doc_);
        if (!tickDue(time)) return true;
    }
}

}  // namespace vxtool
