/*
 * Parses the type strings of the archive: finds where an element ends and the fewest bytes its
 * value can occupy, so that a reader can weigh a type against the data left before reading values.
 * parseTypeElement does the recursive work and splitTypes walks a whole string with it, while
 * splitArray and structFields open up an element already delimited. Results are positions in or
 * views of the caller's string, which must outlive them.
 */
#include "platform/TypedStreamFormat.h"

#include "platform/TypedUnarchiver.h"

namespace vx::ts {
namespace {

// Two capped values add up to 2^63, which still fits in 64 bits, so saturatingAdd can add first
// and compare afterwards.
constexpr uint64_t kSaturated = uint64_t(1) << 62;

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a + b > kSaturated ? kSaturated : a + b; }
uint64_t saturatingMul(uint64_t a, uint64_t b) {
    if (a == 0 || b == 0) return 0;
    // Dividing the cap detects a product that is too large without forming it.
    return a > kSaturated / b ? kSaturated : a * b;
}

bool isSimpleCode(char c) {
    switch (c) {
        case 'c': case 'C': case 'B': case 's': case 'S': case 'i': case 'I': case 'l': case 'L':
        case 'q': case 'Q': case 'f': case 'd': case '+': case '*': case ':': case '%': case '@':
        case '#': case '!':
            return true;
        default:
            return false;
    }
}

// Start of a structure's fields: after "name=" when there is a name, else right after '{'.
size_t fieldsStart(std::string_view t, size_t open) {
    size_t j = open + 1;
    while (j < t.size() && t[j] != '=' && t[j] != '{' && t[j] != '}' && t[j] != '[' && t[j] != ']') ++j;
    // "{_NSPoint=ff}" starts at the first 'f', "{ff}" right after the brace. Stopping at brackets
    // keeps a nested structure's '=' from being taken for this one's.
    return j < t.size() && t[j] == '=' ? j + 1 : open + 1;
}

}  // namespace

TypeElement parseTypeElement(std::string_view t, size_t pos, int depth) {
    if (pos >= t.size() || depth > TypedUnarchiver::kMaxDepth) return {};
    const char c = t[pos];
    if (isSimpleCode(c)) return {pos + 1, c == '!' ? 0u : 1u};
    if (c == '[') {
        size_t j = pos + 1;
        uint64_t count = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9' && j - pos <= 10) count = count * 10 + uint64_t(t[j++] - '0');
        // At most ten digits are taken; an eleventh, or no digit at all, makes the array
        // malformed.
        if (j == pos + 1 || j >= t.size() || (t[j] >= '0' && t[j] <= '9')) return {};
        const TypeElement item = parseTypeElement(t, j, depth + 1);
        if (item.end == 0 || item.end >= t.size() || t[item.end] != ']') return {};
        // "[16d]" needs at least 16 bytes, because an integral double can be written in one.
        return {item.end + 1, saturatingMul(count, item.minBytes)};
    }
    if (c == '{') {
        size_t j = fieldsStart(t, pos);
        uint64_t total = 0;
        int fields = 0;
        while (j < t.size() && t[j] != '}') {
            const TypeElement f = parseTypeElement(t, j, depth + 1);
            if (f.end == 0) return {};
            total = saturatingAdd(total, f.minBytes);
            j = f.end;
            ++fields;
        }
        if (j >= t.size() || fields == 0) return {};
        return {j + 1, total};
    }
    return {};
}

bool splitArray(std::string_view e, uint64_t& count, std::string_view& item) {
    if (e.size() < 4 || e.front() != '[' || e.back() != ']') return false;
    size_t j = 1;
    count = 0;
    while (j < e.size() && e[j] >= '0' && e[j] <= '9') count = count * 10 + uint64_t(e[j++] - '0');
    if (j == 1) return false;
    item = e.substr(j, e.size() - 1 - j);
    return !item.empty();
}

std::string_view structFields(std::string_view e) {
    if (e.size() < 3 || e.front() != '{' || e.back() != '}') return {};
    const size_t start = fieldsStart(e, 0);
    return e.substr(start, e.size() - 1 - start);
}

bool splitTypes(std::string_view types, std::vector<std::string_view>& elements, uint64_t* minBytes) {
    uint64_t total = 0;
    for (size_t pos = 0; pos < types.size();) {
        const TypeElement e = parseTypeElement(types, pos);
        // Elements split off before the malformed one stay in `elements`.
        if (e.end == 0) return false;
        elements.push_back(types.substr(pos, e.end - pos));
        total = saturatingAdd(total, e.minBytes);
        pos = e.end;
    }
    if (minBytes) *minBytes = total;
    return true;
}

}  // namespace vx::ts
