/*
 * Runs the engine's main loop inside Qt's event loop. The wake hook, from any thread, queues a
 * call to serve, which runs what is pending and sets a one-shot timer for the next due time.
 */
#include "app/MainLoopBridge.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "platform/RunLoop.h"

namespace vx {

// The wake hook may run on any thread, also while the bridge is being destroyed.
struct MainLoopBridge::Link {
    std::mutex mutex;
    MainLoopBridge* bridge = nullptr;
};

MainLoopBridge::MainLoopBridge(QObject* parent) : QObject(parent), link_(std::make_shared<Link>()) {
    link_->bridge = this;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &MainLoopBridge::serve);
    // The hook holds the link weakly, so a copy that outlives the bridge finds nothing to call.
    std::weak_ptr<Link> weak = link_;
    MainThread::loop().setWakeHook([weak] {
        const std::shared_ptr<Link> link = weak.lock();
        if (!link) return;
        std::lock_guard lock(link->mutex);
        if (link->bridge) QMetaObject::invokeMethod(link->bridge, &MainLoopBridge::serve, Qt::QueuedConnection);
    });
    // Whatever was posted before the bridge existed.
    QMetaObject::invokeMethod(this, &MainLoopBridge::serve, Qt::QueuedConnection);
}

MainLoopBridge::~MainLoopBridge() {
    MainThread::loop().setWakeHook({});
    // Waits for a hook that is just using the bridge; later ones see null.
    std::lock_guard lock(link_->mutex);
    link_->bridge = nullptr;
}

void MainLoopBridge::serve() {
    const TimePoint next = MainThread::loop().runPending();
    // No further work is scheduled, so only the wake hook brings serve back.
    if (next == TimePoint::max()) {
        timer_.stop();
        return;
    }
    // Rounded up, so the timer does not fire before the work is due: 0.3 ms becomes 1 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - SteadyClock::now());
    // Overdue work gives 0. The upper bound, about 12 days, fits an int; firing early merely
    // computes the wait again.
    timer_.start(static_cast<int>(std::clamp<long long>(wait.count(), 0, 1 << 30)));
}

}  // namespace vx
