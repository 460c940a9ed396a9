#pragma once
// The text of a key that many objects hold alike: every Linear operation of a document holds the
// same three operand keys. The process keeps one copy of each such text and a key points to it;
// past a bound on what is kept (a file of made-up keys), a key keeps a copy of its own.
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

class KeyText {
public:
    KeyText() noexcept;
    explicit KeyText(std::string_view text);
    KeyText(const KeyText& other);
    KeyText& operator=(const KeyText& other);
    KeyText(KeyText&& other) noexcept : bits_(other.bits_) { other.bits_ = empty(); }
    KeyText& operator=(KeyText&& other) noexcept;
    ~KeyText() { release(); }

    const std::string& str() const noexcept { return *reinterpret_cast<const std::string*>(bits_ & ~kOwned); }
    operator const std::string&() const noexcept { return str(); }
    bool operator==(std::string_view text) const noexcept { return str() == text; }

    // Whether the text is the process's shared copy (for tests of the bound).
    bool shared() const noexcept { return !(bits_ & kOwned); }

private:
    static constexpr std::uintptr_t kOwned = 1;  // the low bit: a copy of the key's own
    static std::uintptr_t empty() noexcept;
    void release() noexcept;

    std::uintptr_t bits_;
};

}  // namespace vx
