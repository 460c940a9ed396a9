/*
 * Each key is one word: the address of a string that outlives it, or of a heap string of its own
 * with the low bit set. Construction asks the shared set first and allocates only when that
 * refuses. Copying duplicates only an owned string, and release() deletes only such a one, so the
 * bit must travel with the address.
 */
#include "platform/KeyText.h"

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

namespace vx {
namespace {

// Texts are looked up by a view without making a string.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view t) const noexcept { return std::hash<std::string_view>()(t); }
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// Kept for the life of the process (keys of objects destroyed late still point here). A node-based
// set: its strings never move.
constexpr size_t kMaxSharedBytes = size_t(1) << 20;
struct SharedTexts {
    std::shared_mutex lock;
    std::unordered_set<std::string, TextHash, TextEqual> texts;
    size_t bytes = 0;
};
SharedTexts& sharedTexts() {
    static SharedTexts* shared = new SharedTexts;
    return *shared;
}

const std::string* sharedCopy(std::string_view text) {
    SharedTexts& shared = sharedTexts();
    {
        std::shared_lock read(shared.lock);
        if (auto it = shared.texts.find(text); it != shared.texts.end()) return &*it;
        // A full set refuses new texts here, under the read lock, so such keys don't queue for the
        // exclusive one.
        if (shared.bytes + text.size() > kMaxSharedBytes) return nullptr;
    }
    std::unique_lock write(shared.lock);
    // Between the two locks another thread may have used up the room or added this very text, so
    // both are looked at again.
    if (shared.bytes + text.size() > kMaxSharedBytes) {
        auto it = shared.texts.find(text);
        return it != shared.texts.end() ? &*it : nullptr;
    }
    auto [it, added] = shared.texts.emplace(text);
    // Where a std::string takes 32 bytes, a new 10-byte text is charged 42; a text already there
    // costs nothing.
    if (added) shared.bytes += text.size() + sizeof(std::string);
    return &*it;
}

}  // namespace

std::uintptr_t KeyText::empty() noexcept {
    static const std::string none;
    return reinterpret_cast<std::uintptr_t>(&none);
}

KeyText::KeyText() noexcept : bits_(empty()) {}

KeyText::KeyText(std::string_view text) {
    if (text.empty()) {
        bits_ = empty();
    } else if (const std::string* shared = sharedCopy(text)) {
        bits_ = reinterpret_cast<std::uintptr_t>(shared);
    } else {
        // A std::string's alignment leaves the low bit of its address free for the mark.
        bits_ = reinterpret_cast<std::uintptr_t>(new std::string(text)) | kOwned;
    }
}

KeyText::KeyText(const KeyText& other) : bits_(other.bits_) {
    if (bits_ & kOwned) bits_ = reinterpret_cast<std::uintptr_t>(new std::string(other.str())) | kOwned;
}

KeyText& KeyText::operator=(const KeyText& other) {
    if (this != &other) {
        // The copy comes first: if its allocation throws, this key still holds its old text.
        KeyText copy(other);
        *this = std::move(copy);
    }
    return *this;
}

KeyText& KeyText::operator=(KeyText&& other) noexcept {
    if (this != &other) {
        release();
        bits_ = other.bits_;
        other.bits_ = empty();
    }
    return *this;
}

void KeyText::release() noexcept {
    if (bits_ & kOwned) delete reinterpret_cast<std::string*>(bits_ & ~kOwned);
    bits_ = empty();
}

}  // namespace vx
