#pragma once
// Writer of the sequential typed archive, byte for byte as the platform's archiver writes it:
// header, shared-string and object tables, one type string per encode call, objects with their
// class chains and end markers, and conditional objects through a two-pass root encoding.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ArchiveError.h"
#include "platform/TypedValue.h"

namespace vx {

class Class;

// About how large an archive will be: room taken at once (mostly address space until used), so
// that a large archive grows with no copies of its bytes nor new tables of its objects.
struct ArchiveSize {
    size_t bytes = 0;
    size_t objects = 0;
};

class TypedArchiver {
public:
    TypedArchiver();
    ~TypedArchiver();
    TypedArchiver(const TypedArchiver&) = delete;
    TypedArchiver& operator=(const TypedArchiver&) = delete;

    // One archive holding `root` (two passes, so that conditional objects inside resolve).
    static std::vector<uint8_t> archivedDataWithRootObject(const Object* root, CoderContext* context = nullptr,
                                                           ArchiveSize expected = {});

    // Encodes the root: runs a first pass without output to learn which objects are written
    // unconditionally, then the real pass. Must be sent at most once per archiver.
    void encodeRootObject(const Object* root);

    // One group per call. Each writes its type string, then the value.
    void encodeObject(const Object* object);              // "@"
    void encodeConditionalObject(const Object* object);   // "@": nil unless written unconditionally
    void encodeChar(int8_t value);                        // "c"
    void encodeInt(int32_t value);                        // "i"
    void encodeUnsigned(uint32_t value);                  // "I"
    void encodeLongLong(int64_t value);                   // "q"
    void encodeFloat(float value);                        // "f"
    void encodeDouble(double value);                      // "d"
    void encodeBytes(std::string_view bytes);             // "+" (UTF-8 of strings)
    void encodeCString(const std::string* text);          // "*" (none = nil)
    void encodePoint(float x, float y);                   // "{_NSPoint=ff}"
    void encodeSize(float w, float h);                    // "{_NSSize=ff}"
    void encodeRect(float x, float y, float w, float h);  // "{_NSRect={_NSPoint=ff}{_NSSize=ff}}"
    void encodeDoubleArray(std::span<const double> values);  // "[Nd]"
    void encodeDataObject(std::span<const uint8_t> bytes);   // "i" length, then "[Nc]" bytes
    // Several values written under one type string (for example "ff:s" or "iI"), the way
    // encodeValuesOfObjCTypes groups them; a reader must ask for the same grouping.
    void encodeValues(std::string_view types, std::span<const TypedValue> values);

    // Writes exactly what encodeObject writes for an object made for this archive alone (one
    // nothing else refers to) whose class for the archiver is `cls` and whose encodeWithCoder
    // does `body`, without making it: no allocation, no entry in the identity table, nothing
    // kept to the archive's end. `body` runs in both passes of a root encoding.
    template <class Body>
    void encodeNewObject(const Class& cls, Body&& body) {
        beginNewObject(cls);
        body();
        endNewObject();
    }
    // A new String of `utf8` (as make<String> then encodeObject write it).
    void encodeNewString(std::string_view utf8);

    // The bytes written so far (header included).
    const std::vector<uint8_t>& data() const noexcept { return out_; }

    // The bytes of the data object `bytes` (met by encodeDataObject, in its first place) are left
    // out of data(); archiveAround() puts them back without copying them. For an archive that
    // holds a large one inside.
    void leaveOutDataObject(std::span<const uint8_t> bytes) noexcept { leftOut_ = bytes; }
    // The whole archive, made in `bytes` (the data object left out, given back): what data() would
    // hold had it been written. Throws std::logic_error when that data object was not met.
    std::vector<uint8_t> archiveAround(std::vector<uint8_t>&& bytes);

    // True while the first pass of a root encoding runs (nothing is kept).
    bool isCollectingPass() const noexcept { return collecting_; }
    // True while the second pass of a root encoding runs: every object it writes has been encoded
    // once already, by the first.
    bool isSecondPass() const noexcept { return secondPass_; }

    void setContext(CoderContext* context) noexcept { context_ = context; }
    CoderContext* context() const noexcept { return context_; }

    // Writes a different class name in place of a class's own name.
    void encodeClassName(std::string_view trueName, std::string_view inArchiveName);

private:
    void beginNewObject(const Class& cls);
    void endNewObject();

    struct Impl;
    Impl* impl_;
    std::vector<uint8_t> out_;
    std::span<const uint8_t> leftOut_;
    size_t leftOutAt_ = SIZE_MAX;  // where its bytes belong in out_
    bool collecting_ = false;
    bool secondPass_ = false;
    CoderContext* context_ = nullptr;
};

}  // namespace vx
