#pragma once
// Serves the main thread's run loop (MainThread::loop(): tasks posted with MainThread::post and
// timers on the main thread) from Qt's event loop: the loop's wake hook queues a call into the Qt
// loop, which serves what is due and arms a timer for the next fire date.
#include <QObject>
#include <QTimer>
#include <memory>

namespace vx {

class MainLoopBridge : public QObject {
    Q_OBJECT
public:
    // On the main thread, after markMainThread().
    explicit MainLoopBridge(QObject* parent = nullptr);
    ~MainLoopBridge() override;

private:
    struct Link;
    void serve();

    std::shared_ptr<Link> link_;
    QTimer timer_;
};

}  // namespace vx
