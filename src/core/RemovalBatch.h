#pragma once
// A run of removals on one thread (deleting a selection) during which long lists may take
// entries out of their middle without closing the gap each time: each leaves holes and closes them
// all at once when the outermost batch of the thread ends. Outside a batch nothing is deferred, so
// lists are whole whenever another thread may read them.
#include <cstddef>
#include <vector>

namespace vx {

class RemovalBatch {
public:
    RemovalBatch() noexcept;
    ~RemovalBatch();
    RemovalBatch(const RemovalBatch&) = delete;
    RemovalBatch& operator=(const RemovalBatch&) = delete;

    // A list with holes to close.
    class Member {
    public:
        virtual void settle() = 0;

    protected:
        Member() = default;
        ~Member() = default;

    private:
        friend class RemovalBatch;
        std::vector<Member*>* members_ = nullptr;
        size_t index_ = 0;
    };

    // Whether a batch is open on this thread.
    static bool active() noexcept;
    // A member joins the batch of this thread (which must be active) and leaves it once settled,
    // or when it goes; settling a member that has left does nothing more.
    static void join(Member& m);
    static void leave(Member& m) noexcept;
};

}  // namespace vx
