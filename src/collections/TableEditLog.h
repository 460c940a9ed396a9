#pragma once
// The edit log of a row table: the rows deleted and inserted and every move, in order, for an
// editor that replays them to follow the rows. Entries are only appended and the log grows with
// them (a table fed by a changing list may log a change on every pass); readers keep their own
// count and read from it up to the current one.
#include <cstdint>
#include <vector>

namespace vx {

class TableEditLog {
public:
    // Stands for no index: the source of an insertion, the destination of a deletion, and the
    // answer past the end of a log.
    static constexpr uint32_t kNoIndex = 2147483647;

    void logDeletion(uint32_t row) {
        del_.push_back(row);
        logMove(row, kNoIndex);
    }
    void logInsertion(uint32_t row) {
        ins_.push_back(row);
        logMove(kNoIndex, row);
    }

    uint32_t deleted() const noexcept { return uint32_t(del_.size()); }
    uint32_t inserted() const noexcept { return uint32_t(ins_.size()); }
    uint32_t moved() const noexcept { return uint32_t(movFrom_.size()); }
    uint32_t deletedWithIndex(uint32_t i) const noexcept { return at(del_, i); }
    uint32_t insertedWithIndex(uint32_t i) const noexcept { return at(ins_, i); }
    uint32_t movedFromWithIndex(uint32_t i) const noexcept { return at(movFrom_, i); }
    uint32_t movedToWithIndex(uint32_t i) const noexcept { return at(movTo_, i); }

private:
    void logMove(uint32_t from, uint32_t to) {
        movFrom_.push_back(from);
        movTo_.push_back(to);
    }
    static uint32_t at(const std::vector<uint32_t>& log, uint32_t i) noexcept { return i < log.size() ? log[i] : kNoIndex; }

    std::vector<uint32_t> del_, ins_, movFrom_, movTo_;
};

}  // namespace vx
