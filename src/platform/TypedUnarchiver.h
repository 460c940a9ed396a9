#pragma once
// Reader of the sequential typed archive in either byte order. Objects are made by class name
// from the class registry (with substitutions), registered before their contents are read so that
// cycles resolve, and unknown classes are kept readable. Every count and length is checked against
// what remains; any fault throws ArchiveError with the byte offset and what was expected there.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ArchiveError.h"
#include "platform/TypedValue.h"

namespace vx {

class Class;
class DataBlock;

// One class of a chain as it stands in the archive.
struct ArchivedClass {
    std::string name;
    int version = 0;
};

class TypedUnarchiver {
public:
    // What to do with an object whose class (after substitution) the runtime does not have.
    // The handler gets the archived chain, newest first, and answers the class to make the object
    // with; none asks for the default: a generic object that keeps its chain and groups.
    using MissingClassHandler = std::function<const Class*(const std::vector<ArchivedClass>& chain)>;
    // Says whether an object of a class may be made; gets the runtime class (none when the
    // runtime lacks it) and the name as archived.
    using ClassFilter = std::function<bool(const Class* runtimeClass, std::string_view archivedName)>;

    // Reads the header; throws on a bad one. The data must outlive the reader (strings point into it).
    explicit TypedUnarchiver(std::span<const uint8_t> data);
    ~TypedUnarchiver();
    TypedUnarchiver(const TypedUnarchiver&) = delete;
    TypedUnarchiver& operator=(const TypedUnarchiver&) = delete;

    // The one root object of an archive, or none with `error` set (never throws).
    static Ref<Object> unarchiveObjectWithData(std::span<const uint8_t> data, std::string* error = nullptr,
                                               CoderContext* context = nullptr);

    int streamerVersion() const noexcept;
    bool isBigEndian() const noexcept;
    int systemVersion() const noexcept;
    size_t offset() const noexcept;
    // Bytes left after the current position (collections check their counts against it).
    size_t remaining() const noexcept;
    bool atEnd() const noexcept;

    // One group per call; each checks the group's type string against what it asks for.
    Ref<Object> decodeObject();                 // "@"
    // The same object without a count of its own: the reader holds every object it read until it
    // ends, so a caller that keeps the object past that takes its own count. Spares a count up and
    // down on objects read long before (mostly references back), when the caller keeps a plain
    // link or only looks.
    Object* decodeObjectLink();                 // "@"
    // A link to an object the caller only reads from, keeping no link to it nor to what it holds
    // (an operation's table of operands, copied out): once the object the caller reads is read,
    // the reader lets such an object go if nothing holds it, and makes an equal one again, the
    // same for every reference, should the archive refer back to it.
    Object* decodeTransientObjectLink();        // "@"
    // How many objects read so far the reader has let go that way.
    size_t objectsLetGo() const noexcept;
    int8_t decodeChar();                        // "c"
    int32_t decodeInt();                        // "i"
    uint32_t decodeUnsigned();                  // "I"
    int64_t decodeLongLong();                   // "q"
    float decodeFloat();                        // "f"
    double decodeDouble();                      // "d"
    std::string decodeBytes();                  // "+"
    std::optional<std::string> decodeCString(); // "*"
    // The same two without a copy: the bytes stay in the data, valid while it lives.
    std::string_view decodeBytesView();                      // "+"
    std::optional<std::string_view> decodeCStringView();     // "*"
    void decodePoint(float& x, float& y);       // "{_NSPoint=ff}"
    void decodeSize(float& w, float& h);        // "{_NSSize=ff}"
    void decodeRect(float& x, float& y, float& w, float& h);
    std::vector<double> decodeDoubleArray(size_t count);  // "[Nd]"
    std::vector<uint8_t> decodeDataObject();    // "i" length then "[Nc]"
    // The same bytes where they lie in the data, valid while it lives.
    std::span<const uint8_t> decodeDataObjectView();
    // A group written under one type string; throws unless the stream's type string is `types`.
    std::vector<TypedValue> decodeValues(std::string_view types);

    // Generic reading: the type string of the next group (none at an end of object or stream),
    // and the next group whatever its types.
    std::optional<std::string> peekGroupType();
    std::vector<TypedValue> decodeAnyGroup(std::string* types = nullptr);
    // Inside an object's contents: true when the end-of-object marker comes next.
    bool atEndOfObject();
    // Skips the rest of the current object's groups (its end marker is consumed by the caller).
    void skipToEndOfObject();

    // The version recorded for a class name (any class of any chain read so far), or
    // 2147483647 when the archive holds no such class.
    int versionForClassName(std::string_view name) const;
    static constexpr int kNotFound = 2147483647;

    // Objects archived under `archivedName` are made as instances of the class named `className`.
    void decodeClassName(std::string_view archivedName, std::string_view className);
    static void decodeClassNameGlobally(std::string_view archivedName, std::string_view className);

    void setMissingClassHandler(MissingClassHandler handler);
    // Objects of classes the filter refuses are a fault of the stream (ArchiveError): readers of
    // outside data keep to the classes they expect.
    void setClassFilter(ClassFilter filter);
    // Reads every object as an ArchivedObject (its chain and groups as archived), making no runtime
    // objects: for tools that show or check an archive whatever classes it names.
    void setGenericReading(bool generic) noexcept;
    // Data objects (DataBlock) read point into the data instead of copying it (a document file's
    // content, most of the file, is then never copied). The reader lists them while it lives: the
    // caller gives its own copy (DataBlock::ownBytes) to each it may keep past the data.
    void setBorrowsDataObjects(bool borrows) noexcept { borrows_ = borrows; }
    bool borrowsDataObjects() const noexcept { return borrows_; }
    void noteBorrowed(DataBlock* block) { borrowed_.push_back(block); }
    const std::vector<DataBlock*>& borrowedDataObjects() const noexcept { return borrowed_; }

    // True while `object` is being read (its contents have not ended): collections refuse to
    // hold such an object, which would be a reference cycle of owners.
    bool isBeingDecoded(const Object* object) const;

    void setContext(CoderContext* context) noexcept { context_ = context; }
    CoderContext* context() const noexcept { return context_; }

    // Maximum nesting of objects and types; deeper streams are refused.
    static constexpr int kMaxDepth = 256;
    // Objects nest as deep as their links go (a chain of nodes nests two levels per node, so this
    // is a chain of 125,000 nodes), so past kMaxDepth the bound is the stack room left, and never
    // more than this: one limit for every reader, which the large stack (StackRoom.h) holds four
    // times over even for the generic reading of the dump (about 1 KB of stack per level).
    static constexpr int kMaxNesting = 250000;

private:
    struct Impl;
    Impl* impl_;
    CoderContext* context_ = nullptr;
    bool borrows_ = false;
    std::vector<DataBlock*> borrowed_;  // held by the table
};

}  // namespace vx
