#pragma once
// Scratch storage a kind of walk reuses on its thread: the thread's own while no other walk of the
// kind holds it, a fresh one for a walk started from inside another. Once grown, walks allocate
// nothing; the holder empties it as it sees fit.
#include <memory>

namespace vx {

template <class T>
class ThreadScratch {
public:
    ThreadScratch() {
        Shared& s = shared();
        if (s.busy) {
            own_ = std::make_unique<T>();
            value_ = own_.get();
        } else {
            s.busy = true;
            value_ = &s.value;
        }
    }
    ~ThreadScratch() {
        if (!own_) shared().busy = false;
    }
    ThreadScratch(const ThreadScratch&) = delete;
    ThreadScratch& operator=(const ThreadScratch&) = delete;

    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }

private:
    struct Shared {
        T value;
        bool busy = false;
    };
    static Shared& shared() {
        thread_local Shared s;
        return s;
    }

    std::unique_ptr<T> own_;
    T* value_;
};

}  // namespace vx
