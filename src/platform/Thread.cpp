/*
 * Runs a body on a pthread with a chosen stack size and makes a run loop current there while the
 * body runs. The constructor passes name, shared loop and body in a heap-allocated Start, so
 * threadEntry never touches the Thread object. Shutdown is stop, then join; joinable_ keeps the
 * handle from being joined or detached twice.
 */
#include "platform/Thread.h"

#include <limits.h>

#include <cstring>
#include <system_error>

#include "platform/Log.h"
#include "platform/RunLoop.h"

namespace vx {
namespace {

struct Start {
    std::string name;
    std::shared_ptr<RunLoop> loop;
    Thread::Body body;
};

void* threadEntry(void* raw) {
    // Takes over the Start that the constructor releases, freeing it when the thread ends.
    std::unique_ptr<Start> start(static_cast<Start*>(raw));
    // The kernel keeps 15 characters of a thread name.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    RunLoop::adoptForThisThread(start->loop);
    guard(start->name, [&] {
        if (start->body)
            start->body(*start->loop);
        else
            start->loop->run();
    });
    RunLoop::adoptForThisThread(nullptr);
    return nullptr;
}

}  // namespace

Thread::Thread(std::string name, size_t stackBytes, Body body) : name_(std::move(name)), loop_(RunLoop::create()) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // pthread_attr_setstacksize refuses anything below this minimum.
    size_t stack = stackBytes < size_t(PTHREAD_STACK_MIN) ? size_t(PTHREAD_STACK_MIN) : stackBytes;
    int rc = pthread_attr_setstacksize(&attr, stack);
    auto start = std::make_unique<Start>(Start{name_, loop_, std::move(body)});
    if (rc == 0) rc = pthread_create(&handle_, &attr, &threadEntry, start.get());
    pthread_attr_destroy(&attr);
    // `start` still owns the Start here, so a failed creation frees it.
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start thread " + name_);
    start.release();  // the thread owns it now
    joinable_ = true;
}

Thread::~Thread() {
    if (!joinable_) return;
    // A thread cannot wait for its own end.
    if (isCurrent()) {
        detach();
        return;
    }
    stop();
    join();
}

void Thread::stop() { loop_->stop(); }

void Thread::join() {
    if (!joinable_ || isCurrent()) return;
    pthread_join(handle_, nullptr);
    joinable_ = false;
}

void Thread::detach() {
    if (!joinable_) return;
    pthread_detach(handle_);
    joinable_ = false;
}

bool Thread::isCurrent() const { return pthread_equal(handle_, pthread_self()) != 0; }

}  // namespace vx
