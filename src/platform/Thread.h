#pragma once
// A thread with a stack of a chosen size (marking and precedence recurse along long chains, beyond
// what a default stack holds) that owns a run loop.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vx {

class RunLoop;

class Thread {
public:
    static constexpr size_t kDefaultStackBytes = size_t(64) << 20;
    using Body = std::function<void(RunLoop&)>;

    // Starts the thread. Its run loop exists before the constructor returns, so tasks and timers can
    // be given to it at once. The body runs with that loop as the thread's current loop; an empty
    // body just runs the loop until stop(). Failures escaping the body are logged.
    Thread(std::string name, size_t stackBytes, Body body = Body());
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Stops the loop and joins, unless detached (or destroyed on its own thread, which detaches).
    ~Thread();

    const std::shared_ptr<RunLoop>& runLoop() const { return loop_; }
    const std::string& name() const { return name_; }
    // Stops the thread's run loop: a body that runs it returns.
    void stop();
    void join();
    void detach();
    bool joinable() const { return joinable_; }
    bool isCurrent() const;

private:
    std::string name_;
    std::shared_ptr<RunLoop> loop_;
    pthread_t handle_{};
    bool joinable_ = false;
};

}  // namespace vx
