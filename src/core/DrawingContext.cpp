/*
 * Keeps a separate current drawing context for each thread, unseen by other threads.
 */
#include "core/DrawingContext.h"

namespace vx {

namespace {
// Not owned; null until this thread calls setCurrent.
thread_local DrawingContext* currentContext = nullptr;
}  // namespace

DrawingContext* DrawingContext::current() noexcept { return currentContext; }

void DrawingContext::setCurrent(DrawingContext* context) noexcept { currentContext = context; }

}  // namespace vx
