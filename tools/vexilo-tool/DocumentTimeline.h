#pragma once
// Runs a document up to document times so that what is read there does not depend on how the
// threads happen to be scheduled: a time is reached once the document's clock shows it and every
// timer tick due by it (a period that ends at or before it) has had its pass, and the ticks of
// later periods wait until a later time is asked for.
#include <vector>

#include "core/VXDocument.h"
#include "flow/Timer.h"
#include "platform/Clock.h"
#include "platform/ManualMainLoop.h"
#include "platform/Ref.h"

namespace vxtool {

class DocumentTimeline {
public:
    // Takes the document's timers and holds their ticks from the clock's start on: make it
    // before the clock starts (startDocument), which it is counted from.
    DocumentTimeline(vx::VXDocument& doc, vx::ManualMainLoop& loop);

    // Runs until `seconds` after the clock's start; false when `timeout` passed first.
    bool runTo(double seconds, vx::Duration timeout);
    // Document time since the clock's start.
    double elapsed() const { return doc_.sequenceTime() - start_; }

private:
    bool tickDue(double time) const;

    vx::VXDocument& doc_;
    vx::ManualMainLoop& loop_;
    double start_;
    std::vector<vx::Ref<vx::Timer>> timers_;
};

}  // namespace vxtool
