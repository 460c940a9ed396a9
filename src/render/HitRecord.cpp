/*
 * Gives pick hits their order and sorts them. compare is the pick order used by sort; compare2 and
 * compare3 look at height and maximum depth alone, without priority or last name. Node pointers
 * are borrowed and are followed for the priority and the description, so the nodes must still be
 * alive then.
 */
#include "render/HitRecord.h"

#include <cstdio>

#include "core/Quelcom.h"

namespace vx {

uint32_t HitRecord::classPriority() const { return object_ ? object_->pickingPriority() : 4; }

// Ranges that merely touch count as overlapping. The order can run in a circle: take A at depths
// 0..10 with priority 5, B at 5..20 with 3 and C at 15..30 with 1. A precedes C by depth, C
// precedes B and B precedes A by priority.
int HitRecord::compare(const HitRecord& b) const {
    if (maxDepth_ < b.minDepth_) return -1;
    if (b.maxDepth_ < minDepth_) return 1;
    const uint32_t pa = classPriority(), pb = b.classPriority();
    if (pa != pb) return pa < pb ? -1 : 1;
    if (stackHeight_ == b.stackHeight_) {
        if (lastOnStack_ == b.lastOnStack_) return 0;
        return lastOnStack_ > b.lastOnStack_ ? -1 : 1;
    }
    return stackHeight_ < b.stackHeight_ ? -1 : 1;
}

int HitRecord::compare2(const HitRecord& b) const {
    if (stackHeight_ != b.stackHeight_) return stackHeight_ > b.stackHeight_ ? -1 : 1;
    if (maxDepth_ != b.maxDepth_) return maxDepth_ < b.maxDepth_ ? -1 : 1;
    return 0;
}

int HitRecord::compare3(const HitRecord& b) const {
    if (maxDepth_ != b.maxDepth_) return maxDepth_ < b.maxDepth_ ? -1 : 1;
    if (stackHeight_ != b.stackHeight_) return stackHeight_ > b.stackHeight_ ? -1 : 1;
    return 0;
}

std::string HitRecord::description() const {
    char tail[64];
    std::snprintf(tail, sizeof tail, " height %u last %u>", stackHeight_, lastOnStack_);
    return "<Hit " + (object_ ? object_->description() : std::string("(null)")) + tail;
}

void HitRecord::sort(std::vector<HitRecord>& records) {
    // Bottom-up merge: each step takes from the left run unless the right element must come
    // first, so equal (or inconsistent) pairs keep their input order.
    const size_t n = records.size();
    if (n < 2) return;
    std::vector<HitRecord> buffer(n);
    std::vector<HitRecord>* from = &records;
    std::vector<HitRecord>* to = &buffer;
    // Runs double in length on each pass: 5 records take passes of width 1, 2 and 4. The min calls
    // clip the last runs, and an empty right run is simply copied.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) (*to)[k++] = (*from)[j].compare((*from)[i]) < 0 ? (*from)[j++] : (*from)[i++];
            while (i < mid) (*to)[k++] = (*from)[i++];
            while (j < hi) (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    // After an odd number of passes the sorted list is in buffer and has to be moved back.
    if (from != &records) records = std::move(*from);
}

}  // namespace vx
