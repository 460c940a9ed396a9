#pragma once
// One hit of a pick: the node drawn inside the pick square, its window depth range (the library's
// 32-bit depths) and its picking-name path (height and innermost name).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

class Quelcom;

class HitRecord {
public:
    HitRecord() = default;
    HitRecord(Quelcom* object, uint32_t maxDepth, uint32_t minDepth, uint32_t stackHeight, uint32_t lastOnStack)
        : object_(object), maxDepth_(maxDepth), minDepth_(minDepth), stackHeight_(stackHeight), lastOnStack_(lastOnStack) {}

    Quelcom* object() const noexcept { return object_; }
    uint32_t maxDepth() const noexcept { return maxDepth_; }
    uint32_t minDepth() const noexcept { return minDepth_; }
    uint32_t stackHeight() const noexcept { return stackHeight_; }
    uint32_t lastOnStack() const noexcept { return lastOnStack_; }
    // The picking priority of the node (4 without one).
    uint32_t classPriority() const;

    // The pick order, -1 when this record comes first: wholly in front first; then, when the
    // depth ranges overlap, the lower priority; then at the same height the larger last name,
    // else the smaller height.
    int compare(const HitRecord& other) const;
    // Decreasing height, then increasing maximum depth.
    int compare2(const HitRecord& other) const;
    // Increasing maximum depth, then decreasing height.
    int compare3(const HitRecord& other) const;

    // "<Hit %@ height %d last %d>".
    std::string description() const;

    // Sorts by compare(). The order is not transitive when depth ranges overlap in a chain, so
    // the sort is a merge sort that never relies on transitivity: it ends, stays inside the list
    // and gives the same order for the same input.
    static void sort(std::vector<HitRecord>& records);

private:
    Quelcom* object_ = nullptr;
    uint32_t maxDepth_ = 0;
    uint32_t minDepth_ = 0;
    uint32_t stackHeight_ = 0;
    uint32_t lastOnStack_ = 0;
};

}  // namespace vx
