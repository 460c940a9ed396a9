#include "geometry/RankedArrivals.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace vx {

void RankedArrivals::clear() noexcept {
    lengths_.clear();
    places_.clear();
    shortest_ = longest_ = 0.0f;
    literal_ = false;
}

void RankedArrivals::reserve(size_t n) {
    lengths_.reserve(n);
    places_.reserve(n);
}

void RankedArrivals::arrive(float length, bool ranked) {
    Place place = ranked ? Place::kBack : Place::kAppended;
    if (!(length >= 0.0f)) {
        literal_ = true;  // not a number, or negative
    } else if (lengths_.empty()) {
        shortest_ = longest_ = length;
    } else if (!ranked) {
        if (length > shortest_) literal_ = true;  // appended out of order
    } else if (length <= shortest_) {
        place = Place::kBack;
    } else if (length > longest_) {
        place = Place::kFront;
    } else if (length == longest_) {
        place = Place::kSecond;
    } else {
        place = Place::kFront;
    }
    shortest_ = std::min(shortest_, length);
    longest_ = std::max(longest_, length);
    lengths_.push_back(length);
    places_.push_back(place);
}

const std::vector<uint32_t>& RankedArrivals::order() {
    order_.clear();
    if (literal_) {
        replayLiterally();
        return order_;
    }
    // Longest first, then by arrival: a stable radix sort of the lengths' bit patterns, which
    // order lengths of 0 and more as the lengths do, inverted for the longest first. The counts
    // of all four digits are made in one reading of the keys.
    const size_t n = lengths_.size();
    keys_.resize(n);
    std::array<std::array<uint32_t, 257>, 4> at{};
    for (size_t i = 0; i < n; ++i) {
        const float l = lengths_[i] == 0.0f ? 0.0f : lengths_[i];  // -0 as 0
        const uint32_t k = ~std::bit_cast<uint32_t>(l);
        keys_[i] = k;
        ++at[0][(k & 0xFF) + 1];
        ++at[1][(k >> 8 & 0xFF) + 1];
        ++at[2][(k >> 16 & 0xFF) + 1];
        ++at[3][(k >> 24) + 1];
    }
    sorted_.resize(n);
    spare_.resize(n);
    for (size_t i = 0; i < n; ++i) sorted_[i] = uint32_t(i);
    for (int digit = 0; digit < 4; ++digit) {
        std::array<uint32_t, 257>& place = at[size_t(digit)];
        if (std::find(place.begin() + 1, place.end(), uint32_t(n)) != place.end()) continue;  // one digit for all
        for (size_t d = 1; d < place.size(); ++d) place[d] += place[d - 1];
        const int shift = 8 * digit;
        for (uint32_t i : sorted_) spare_[place[keys_[i] >> shift & 0xFF]++] = i;
        sorted_.swap(spare_);
    }
    order_.resize(n);
    uint32_t* out = order_.data();
    // Each run of equal lengths, in order of arrival: the ones placed at the back while theirs was
    // the shortest length, then the ones placed first or second (once a shorter child arrived, the
    // ranking never places one of them at the back again).
    group_.resize(2 * n + 1);
    for (size_t a = 0; a < n;) {
        const uint32_t key = keys_[sorted_[a]];
        size_t b = a + 1;
        while (b < n && keys_[sorted_[b]] == key) ++b;
        if (b == a + 1) {  // a length of its own: nothing to place among equals
            *out++ = sorted_[a];
            a = b;
            continue;
        }
        size_t head = n, tail = n;  // the run's order is group_[head, tail)
        for (size_t j = a; j < b; ++j) {
            const uint32_t i = sorted_[j];
            switch (places_[i]) {
                case Place::kBack:
                case Place::kAppended: group_[tail++] = i; break;
                case Place::kFront: group_[--head] = i; break;
                case Place::kSecond: {
                    const uint32_t first = group_[head];
                    group_[head] = i;
                    group_[--head] = first;
                    break;
                }
            }
        }
        out = std::copy(group_.begin() + ptrdiff_t(head), group_.begin() + ptrdiff_t(tail), out);
        a = b;
    }
    return order_;
}

// The ranking as the surface does it, arrival by arrival, for lengths that leave the list out of
// order (where the places above no longer follow).
void RankedArrivals::replayLiterally() {
    std::vector<float> keys;
    keys.reserve(lengths_.size());
    for (uint32_t i = 0; i < lengths_.size(); ++i) {
        const float x = lengths_[i];
        const size_t n = keys.size();
        size_t at = n;
        if (n > 0 && places_[i] != Place::kAppended && !(x <= keys[n - 1])) {
            if (x > keys[0]) {
                at = 0;
            } else {
                size_t lo = 0, hi = n - 1;
                while (hi - lo > 1) {
                    const size_t mid = (lo + hi) / 2;
                    if (keys[mid] <= x)
                        hi = mid;
                    else
                        lo = mid;
                }
                at = lo + 1;
            }
        }
        keys.insert(keys.begin() + ptrdiff_t(at), x);
        order_.insert(order_.begin() + ptrdiff_t(at), i);
    }
}

}  // namespace vx
