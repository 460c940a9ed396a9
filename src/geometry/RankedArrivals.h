#pragma once
// The order a surface node's children end in when they arrive one by one, each appended and then
// moved to its rank among the others (Surface::findRankingForLength of its longest edge), worked
// out once after the last arrival instead of moving list entries at every arrival: a sort by
// length, then, among children of equal length, the places the ranking gave them.
//
// On a list in decreasing order the ranking puts a length x
//   - at the end when x is at most the last (shortest) length, or the list is empty;
//   - first when x exceeds the first (longest) length;
//   - second when x equals the first length (the bisection never looks at index 0);
//   - else before the first child of length at most x, i.e. first among its equals.
// The list stays in decreasing order, so the shortest and longest lengths so far are all that
// decides each arrival's place among its equals. A length that is not a number (or negative)
// breaks that order; the literal ranking is then replayed instead.
#include <cstdint>
#include <vector>

namespace vx {

class RankedArrivals {
public:
    void clear() noexcept;
    void reserve(size_t n);
    size_t size() const noexcept { return lengths_.size(); }
    // The next child and its longest edge; `ranked` is false for a child that never had its three
    // corners, which stays where it was appended.
    void arrive(float length, bool ranked = true);
    // The arrivals' indices in the order the list ends in.
    const std::vector<uint32_t>& order();

private:
    enum class Place : uint8_t { kBack, kSecond, kFront, kAppended };
    void replayLiterally();

    std::vector<float> lengths_;
    std::vector<Place> places_;
    float shortest_ = 0.0f, longest_ = 0.0f;
    bool literal_ = false;
    std::vector<uint32_t> keys_, sorted_, spare_;
    std::vector<uint32_t> group_;
    std::vector<uint32_t> order_;
};

}  // namespace vx
