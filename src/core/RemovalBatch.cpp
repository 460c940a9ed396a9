#include "core/RemovalBatch.h"

namespace vx {

namespace {

struct ThreadBatch {
    int depth = 0;
    std::vector<RemovalBatch::Member*> members;
};

ThreadBatch& threadBatch() noexcept {
    thread_local ThreadBatch b;
    return b;
}

}  // namespace

RemovalBatch::RemovalBatch() noexcept { ++threadBatch().depth; }

RemovalBatch::~RemovalBatch() {
    ThreadBatch& b = threadBatch();
    if (--b.depth > 0) return;
    // Settling makes each member leave (and may end it).
    while (!b.members.empty()) b.members.back()->settle();
}

bool RemovalBatch::active() noexcept { return threadBatch().depth > 0; }

void RemovalBatch::join(Member& m) {
    if (m.members_) return;
    std::vector<Member*>& list = threadBatch().members;
    m.index_ = list.size();
    list.push_back(&m);
    m.members_ = &list;
}

void RemovalBatch::leave(Member& m) noexcept {
    std::vector<Member*>* list = m.members_;
    if (!list) return;
    // The last member takes the place of the one leaving.
    Member* last = list->back();
    (*list)[m.index_] = last;
    last->index_ = m.index_;
    list->pop_back();
    m.members_ = nullptr;
}

}  // namespace vx
