#include "platform/TypedUnarchiver.h"

#include "platform/ShortText.h"
#include "platform/StackRoom.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/ArchivedObject.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Set.h"
#include "platform/String.h"
#include "platform/TypedStreamFormat.h"

namespace vx {
namespace {

// Class substitutions shared by all readers of the process. `lock` guards `names`, since one
// thread may add a name while a reader on another looks one up.
struct GlobalSubstitutions {
    std::mutex lock;
    std::unordered_map<std::string, std::string> names;
};

GlobalSubstitutions& globalSubstitutions() {
    static GlobalSubstitutions* g = new GlobalSubstitutions;  // outlives every reader
    return *g;
}

std::string quoted(std::string_view s) { return "\"" + shortened(s) + "\""; }

// Type strings are mostly one or two characters: compare them without a call.
inline bool sameType(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    switch (a.size()) {
        case 0: return true;
        case 1: return a[0] == b[0];
        case 2: return a[0] == b[0] && a[1] == b[1];
        default: return std::memcmp(a.data(), b.data(), a.size()) == 0;
    }
}

}  // namespace

struct TypedUnarchiver::Impl {
    // Lazy: an object let go after its reader was done with it, to be made again from what the
    // entry keeps should the archive refer back to it (see dropTransients).
    enum class Kind : uint8_t { Object, Class, CString, Lazy };
    // One entry of the shared pointer table: objects, classes and C strings, numbered together.
    // One word, as the table has an entry for every object of the archive: an object's pointer
    // (the entry holds its count; objects hold a pointer, so the low three bits are free) with the kind and, for an object whose contents are being read, a bit; for a class
    // or a C string its index (into `classes`, into `strings`) above the kind.
    class Entry {
    public:
        Entry(Kind k, int32_t i) noexcept
            : word_(k == Kind::Object ? 0 : (uint64_t{static_cast<uint32_t>(i)} << kIndexShift) | uint64_t(k)) {}
        Entry(Entry&& o) noexcept : word_(std::exchange(o.word_, 0)) {}
        Entry& operator=(Entry&& o) noexcept {
            if (this != &o) {
                reset();
                word_ = std::exchange(o.word_, 0);
            }
            return *this;
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() { reset(); }

        Kind kind() const noexcept { return static_cast<Kind>(word_ & kKindMask); }
        int32_t index() const noexcept { return static_cast<int32_t>(static_cast<uint32_t>(word_ >> kIndexShift)); }
        void setIndex(int32_t i) noexcept {
            word_ = (uint64_t{static_cast<uint32_t>(i)} << kIndexShift) | (word_ & kKindMask);
        }
        Object* object() const noexcept {
            return kind() == Kind::Object ? reinterpret_cast<Object*>(word_ & ~kLowBits) : nullptr;
        }
        // Takes the object's count from `o`.
        void setObject(Ref<Object> o) noexcept {
            const uint64_t progress = word_ & kInProgress;
            reset();
            word_ = reinterpret_cast<uint64_t>(o.leak()) | progress;
        }
        // Lets the object go and keeps `payload` (61 bits) in its place.
        void setLazy(uint64_t payload) noexcept {
            const uint64_t word = (payload << kIndexShift) | uint64_t(Kind::Lazy);
            reset();
            word_ = word;
        }
        uint64_t lazyPayload() const noexcept { return word_ >> kIndexShift; }
        bool inProgress() const noexcept { return (word_ & kInProgress) != 0; }
        void setInProgress(bool on) noexcept { word_ = on ? word_ | kInProgress : word_ & ~kInProgress; }
        // An object entry lets its object go.
        void reset() noexcept {
            if (Object* o = object()) o->release();
            if (kind() == Kind::Object) word_ &= kInProgress;
        }

    private:
        static constexpr uint64_t kKindMask = 3;
        static constexpr uint64_t kInProgress = 4;
        static constexpr uint64_t kLowBits = 7;
        static constexpr int kIndexShift = 3;
        uint64_t word_;
    };
    static_assert(sizeof(Entry) == 8 && alignof(Object) >= 8);
    struct ClassEntry {
        std::string_view name;  // as archived, before substitution
        int version = 0;
        int32_t super = -1;     // into `classes`; -1 for nil
        int depth = 1;          // classes in the chain from here to its root
        bool resolved = false;
        const Class* named = nullptr;     // runtime class after substitution
        const Class* creator = nullptr;   // class that makes instances (named or the handler's)
        const Class* archived = nullptr;  // the archived chain as classes (placeholders where needed)
    };

    explicit Impl(TypedUnarchiver& owner, std::span<const uint8_t> data) : self(owner), in(data), base(data.data()) {
        std::fill(std::begin(typeLabel), std::end(typeLabel), kNoLabel);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        // The table holds a count on every object read: releasing a million of them, long out of
        // cache, one after another would wait on memory each time, so the objects a few entries
        // ahead are fetched meanwhile.
        releaseLazyHolds();
        constexpr size_t kAhead = 8;
        const size_t n = table.size();
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n)
                if (const Object* o = table[i + kAhead].object()) __builtin_prefetch(o, 1);
            table[i].reset();
        }
    }

    TypedUnarchiver& self;
    ts::ByteSource in;
    const uint8_t* base;
    // The context is told how far the read has come once every kProgressStep bytes.
    static constexpr size_t kProgressStep = size_t(4) << 20;
    size_t nextProgress = kProgressStep;
    int streamer = 0;
    int system = 0;
    bool big = false;
    bool generic = false;

    std::vector<std::string_view> strings;  // points into the data: no copies
    std::vector<Entry> table;
    std::vector<ClassEntry> classes;
    std::unordered_map<std::string_view, int> versions;
    // Every node asks for the versions of the same few classes: the latest answers, matched by
    // text, stand until another class name is read.
    struct VersionAnswer {
        std::string name;
        int version = 0;
        bool used = false;
    };
    mutable VersionAnswer recentVersions[4];
    mutable size_t recentNext = 0;
    mutable size_t recentFor = SIZE_MAX;  // the size of `versions` the answers hold for
    std::unordered_map<std::string, std::string> substitutions;
    MissingClassHandler missing;
    ClassFilter filter;
    std::vector<const Object*> decoding;
    // Entries of objects read for a caller that lets them go once it is read (noted by
    // decodeTransientObjectLink), dropped at the end of that caller's object.
    std::vector<size_t> transients;
    // The texts of the strings let go, once each (a deque: views into it stay valid).
    std::deque<std::string> lazyTexts;
    std::unordered_map<std::string_view, uint64_t> lazyTextIds;
    uint64_t lastTextId = UINT64_MAX;
    size_t letGo = 0;
    std::vector<uintptr_t> lazyParts;  // the members of lists and sets let go (see dropCollection)
    // The table entry of the object readObject answered last: isBeingDecoded asks about it at once,
    // so the answer needs no walk of the objects being read.
    size_t lastObjectEntry = SIZE_MAX;
    int depth = 0;

    // The one-byte reference of the first shared string of each one-character text ("@", "i",
    // "+"...), kNoLabel when none: most groups are checked with one compare instead of a look-up.
    static constexpr int16_t kNoLabel = INT16_MIN;
    int16_t typeLabel[128];

    // A type string read ahead by peekGroupType.
    bool pending = false;
    std::string_view pendingType;
    // Where the pending type string began. `in` has already moved past it, so offset() and the
    // error messages use this instead.
    size_t pendingAt = 0;

    [[noreturn]] void fail(size_t at, const std::string& what) const { in.fail(at, what); }
    [[noreturn, gnu::noinline, gnu::cold]] void fail(size_t at, const char* what) const { in.fail(at, what); }
    [[noreturn, gnu::noinline, gnu::cold]] void outOfRange(size_t at, const char* what, int64_t v) const {
        fail(at, std::string(what) + " " + std::to_string(v) + " out of range");
    }
    [[noreturn, gnu::noinline, gnu::cold]] void tooDeep(size_t at) const {
        if (depth >= kMaxNesting)
            fail(at, "objects nested more than " + std::to_string(kMaxNesting) + " levels deep");
        fail(at, "objects nested " + std::to_string(depth) +
                    " levels deep, more than this thread's stack holds (read the archive on a larger stack)");
    }

    // Failures of the hot paths, kept out of line so that those stay small.
    [[noreturn, gnu::noinline, gnu::cold]] void badReference(int64_t index, const char* what, size_t size,
                                                             size_t at) const {
        fail(at, std::string("reference ") + std::to_string(index) + " to " + what + " outside the table of " +
                     std::to_string(size));
    }
    // The head byte picks the message. Callers pass 0 when the data has ended, as no byte could be
    // read.
    [[noreturn, gnu::noinline, gnu::cold]] void badSharedString(int8_t h, const char* what, std::string_view want,
                                                                size_t at) const {
        if (h == ts::kEndOfObject) fail(at, expected(what, want) + ", found the end of an object");
        if (h == ts::kNull) fail(at, expected(what, want) + ", found nil");
        fail(at, expected(what, want) + ", found the end of the data");
    }
    [[noreturn, gnu::noinline, gnu::cold]] void badType(std::string_view t, std::string_view want, size_t at) const {
        fail(at, "type string " + quoted(t) + " where " + quoted(want) + " was expected");
    }
    // A pending type string means that a group was peeked at but not read, so the fault is
    // reported where that group begins.
    [[noreturn, gnu::noinline, gnu::cold]] void noEndOfObject(int32_t cls, size_t begun) const {
        fail(pending ? pendingAt : in.offset(), "expected the end of the object of class " + quoted(classes[cls].name) +
                                                    " begun at byte " + std::to_string(begun));
    }
    [[noreturn, gnu::noinline, gnu::cold]] void notA(const char* kind, size_t index, size_t at) const {
        fail(at, "reference " + std::to_string(index) + " is not " + kind);
    }

    struct DepthGuard {
        Impl& impl;
        DepthGuard(Impl& i, size_t at) : impl(i) {
            // Objects nest as deep as the data's links go (a chain of nodes nests a few levels per
            // node), so the bound is the stack room of this thread rather than a fixed count.
            if (++impl.depth > kMaxDepth && (impl.depth > kMaxNesting || !hasStackRoom())) [[unlikely]] {
                --impl.depth;
                impl.tooDeep(at);
            }
        }
        ~DepthGuard() { --impl.depth; }
    };

    // Reads the streamer version, the signature and the system version, in that order, before
    // anything else can be decoded.
    void readHeader() {
        streamer = in.rawByte("the streamer version");
        if (streamer != ts::kStreamerVersion)
            fail(0, "unsupported streamer version " + std::to_string(streamer) + " (expected 4)");
        const size_t at = in.offset();
        const int8_t n = in.head("the signature length");
        // Both signatures are 11 bytes long, so one length check serves for either.
        if (n != static_cast<int8_t>(ts::kLittleEndianSignature.size())) fail(at, "expected a signature of 11 bytes");
        const std::string_view sig = in.take(ts::kLittleEndianSignature.size(), "signature");
        if (sig == ts::kBigEndianSignature)
            big = true;
        else if (sig != ts::kLittleEndianSignature)
            fail(at + 1, "expected the signature \"streamtyped\" or \"typedstream\"");
        // Must come after the signature, which tells the byte order, and before the system
        // version, the first item that can span several bytes: 1000 is 0x81 e8 03 in little-endian
        // order but 0x81 03 e8 in big-endian.
        in.setBigEndian(big);
        const size_t vat = in.offset();
        const int64_t v = in.integer("the system version");
        // The integer encoding can carry 64 bits, so the range is checked before narrowing.
        if (v < INT32_MIN || v > INT32_MAX) fail(vat, "system version out of range");
        system = static_cast<int>(v);
    }

    // Every table entry takes at least one byte; documents have one object per 14 bytes or so.
    // Once the table is seen to grow, room for one entry per 12 of the bytes left saves the
    // regrowth of a large table, in proportion to the data, never to a count read from it. Not
    // before: an archive that is mostly one data block (a document file around its content) has
    // a handful of entries.
    static constexpr size_t kReserveAt = 1024;
    static constexpr size_t kBytesPerEntry = 12;
    void addEntry(Kind kind, int32_t index) {
        if (table.size() == kReserveAt) [[unlikely]]
            table.reserve(kReserveAt + in.remaining() / kBytesPerEntry);
        table.emplace_back(kind, index);
    }

    size_t tableIndex(int8_t h, size_t at, const char* what, size_t size) {
        const int64_t label = in.integerAfter(h, at, what);
        // A damaged label may be any 64-bit value: one too large to count from the smallest
        // label refers past every table.
        int64_t index;
        if (__builtin_sub_overflow(label, int64_t{ts::kSmallestLabel}, &index) || index < 0 ||
            static_cast<uint64_t>(index) >= size) [[unlikely]]
            badReference(index, what, size, at);
        return static_cast<size_t>(index);
    }

    // Index into `strings`, or -1 for nil. `want` names the type string expected, if any, for messages.
    int32_t readSharedString(const char* what, std::string_view want = {}) {
        const size_t at = in.offset();
        if (in.atEnd()) [[unlikely]]
            badSharedString(0, what, want, at);
        const int8_t h = in.head(what);
        if (h >= ts::kSmallestLabel) [[likely]]
            return static_cast<int32_t>(tableIndex(h, at, what, strings.size()));
        if (h == ts::kNull) return -1;
        if (h == ts::kNew) {
            // length() has already checked the count against what remains, so an absurd length
            // fails before any text is taken.
            const size_t n = in.length("string length");
            const std::string_view text = in.take(n, "string");
            const size_t index = strings.size();
            strings.push_back(text);
            // An empty text gets 0x80, a value the test below refuses, so it never reaches
            // typeLabel.
            const auto c = static_cast<unsigned char>(text.empty() ? 0x80 : text[0]);
            // A one-byte reference reaches 127, so only indices up to 237 qualify: index 0 has
            // label -110 and index 237 has label 127. The first string with a given text keeps the
            // label.
            if (n == 1 && c < 0x80 && typeLabel[c] == kNoLabel && index <= size_t(127 - ts::kSmallestLabel))
                typeLabel[c] = static_cast<int16_t>(static_cast<int>(index) + ts::kSmallestLabel);
            return static_cast<int32_t>(index);
        }
        if (h == ts::kEndOfObject) badSharedString(h, what, want, at);
        // What is left are references in a longer form, which tableIndex finishes reading; a tag
        // that starts no integer fails there.
        return static_cast<int32_t>(tableIndex(h, at, what, strings.size()));
    }

    static std::string expected(const char* what, std::string_view want) {
        return want.empty() ? std::string("expected ") + what : "expected type string " + quoted(want);
    }

    // Answers the type string of the next group and its offset in `at`. One read ahead by peekType
    // is handed out once and `want` is then ignored, so the caller must still compare the text.
    std::string_view readType(size_t& at, std::string_view want = {}) {
        if (pending) {
            pending = false;
            at = pendingAt;
            return pendingType;
        }
        at = in.offset();
        const int32_t s = readSharedString("a type string", want);
        // Nil is legal for some shared strings, such as selectors, but a group cannot go without a
        // type.
        if (s < 0) [[unlikely]]
            badSharedString(ts::kNull, "a type string", want, at);
        return strings[s];
    }

    // Reads a group's type string and checks it; answers the group's offset.
    [[gnu::always_inline]] size_t expectType(std::string_view want) {
        // The quick path applies only when no type is pending, because a pending one has already
        // been consumed from `in`. A matching byte is a reference to the very string recorded for
        // this character, so no text needs comparing. Anything else, including another reference
        // to equal text, goes to expectTypeRead.
        if (want.size() == 1 && !pending) {
            const auto c = static_cast<unsigned char>(want[0]);
            if (c < 0x80 && typeLabel[c] != kNoLabel && !in.atEnd() && in.peek() == typeLabel[c]) {
                const size_t at = in.offset();
                in.skip(1);
                return at;
            }
        }
        return expectTypeRead(want);
    }
    // The general path compares text rather than numbers, so a first-time string and a reference
    // to an older one are both accepted.
    [[gnu::noinline]] size_t expectTypeRead(std::string_view want) {
        size_t at;
        const std::string_view t = readType(at, want);
        if (!sameType(t, want)) [[unlikely]]
            badType(t, want, at);
        return at;
    }

    // ---- integers and reals with the range of their type code

    int64_t integerIn(int64_t lo, int64_t hi, const char* what) {
        // The offset is noted before reading so that an error points at the start of the integer.
        const size_t at = in.offset();
        const int64_t v = in.integer(what);
        if (v < lo || v > hi) [[unlikely]]
            outOfRange(at, what, v);
        return v;
    }
    // Accepts the signed and the unsigned range and keeps the 32 bits: both -1 and 4294967295 give
    // -1, and decodeUnsigned casts that back to 4294967295.
    int32_t int32Value() { return static_cast<int32_t>(static_cast<uint32_t>(integerIn(INT32_MIN, UINT32_MAX, "an integer"))); }
    // The same for 16 bits: 65535 becomes -1 here, and the 'S' case of readValue turns it back
    // into 65535.
    int16_t int16Value() { return static_cast<int16_t>(static_cast<uint16_t>(integerIn(INT16_MIN, UINT16_MAX, "a short"))); }

    // ---- classes

    [[gnu::always_inline]] int32_t readClassChain() {
        // Most objects name a class met before, by a one-byte reference.
        if (!in.atEnd() && in.peek() >= ts::kSmallestLabel) {
            const auto i = static_cast<size_t>(in.peek() - ts::kSmallestLabel);
            if (i < table.size() && table[i].kind() == Kind::Class) {
                in.skip(1);
                return table[i].index();
            }
        }
        return readNewClassChain();
    }
    [[gnu::noinline]] int32_t readNewClassChain() {
        const size_t firstNew = classes.size();
        int32_t head = -1, prev = -1, link = -1;
        for (;;) {
            const size_t at = in.offset();
            const int8_t h = in.head("a class");
            if (h == ts::kNull) break;
            if (h == ts::kNew) {
                const auto index = static_cast<int32_t>(classes.size());
                addEntry(Kind::Class, index);
                const int32_t name = readSharedString("a class name");
                if (name < 0) fail(at, "class without a name");
                const size_t vat = in.offset();
                const int64_t version = in.integer("a class version");
                if (version < INT32_MIN || version > INT32_MAX) fail(vat, "class version out of range");
                if (classes.size() - firstNew >= static_cast<size_t>(kMaxDepth))
                    fail(at, "class chain longer than " + std::to_string(kMaxDepth));
                classes.push_back({strings[name], static_cast<int>(version)});
                versions.emplace(strings[name], static_cast<int>(version));
                if (prev >= 0) classes[prev].super = index; else head = index;
                prev = index;
                continue;
            }
            const size_t i = tableIndex(h, at, "a class", table.size());
            if (table[i].kind() != Kind::Class) [[unlikely]]
                notA("a class", i, at);
            link = table[i].index();
            if (static_cast<size_t>(link) >= firstNew) fail(at, "class chain refers back into itself");
            break;
        }
        if (prev < 0) return link;
        classes[prev].super = link;
        int d = link >= 0 ? classes[link].depth : 0;
        for (int32_t c = prev;; --c) {  // new entries are consecutive, head first
            classes[c].depth = ++d;
            if (c == head) break;
        }
        if (d > kMaxDepth) fail(in.offset(), "class chain longer than " + std::to_string(kMaxDepth));
        return head;
    }

    // Looks in this reader's substitutions, then in the global ones, then takes the archived name
    // itself. The first substitution found settles the matter: the archived name is not tried
    // after it.
    const Class* substitutedClass(std::string_view archivedName) {
        if (auto it = substitutions.find(std::string(archivedName)); it != substitutions.end())
            return Class::named(it->second);
        GlobalSubstitutions& g = globalSubstitutions();
        {
            // Held through the lookup of the class as well, because `it->second` belongs to the
            // shared map.
            std::lock_guard lock(g.lock);
            if (auto it = g.names.find(std::string(archivedName)); it != g.names.end()) return Class::named(it->second);
        }
        return Class::named(archivedName);
    }

    // Lists a class and its ancestors, subclass first, which is the form the missing-class handler
    // receives.
    std::vector<ArchivedClass> chainOf(int32_t cls) const {
        std::vector<ArchivedClass> chain;
        for (int32_t c = cls; c >= 0; c = classes[c].super)
            chain.push_back({std::string(classes[c].name), classes[c].version});
        return chain;
    }

    void resolve(int32_t cls) {
        if (!classes[cls].resolved) [[unlikely]]
            resolveOnce(cls);
    }
    [[gnu::noinline]] void resolveOnce(int32_t cls) {
        ClassEntry& e = classes[cls];
        // Marked before the search, so a class that finds no creator is not looked up, nor the
        // handler asked, again for its next object.
        e.resolved = true;
        if (generic) return;
        e.named = substitutedClass(e.name);
        // A named class that cannot create instances stays in `named`, where classValue finds it,
        // while the handler is asked for a class that can.
        if (e.named && e.named->canCreate()) {
            e.creator = e.named;
        } else if (missing) {
            const Class* c = missing(chainOf(cls));
            // If `creator` is still null after this, readObject falls back to ArchivedObject.
            if (c && c->canCreate()) e.creator = c;
        }
    }

    // The archived chain as classes: a runtime class where it matches the archive (name, version and
    // superclass), a placeholder elsewhere. Built from the root up, once per entry.
    const Class* archivedClass(int32_t cls) {
        if (cls < 0) return nullptr;
        // Collects the classes not built yet, from `cls` upward, stopping at the first one that
        // is. For a leaf, its parent and an already built root, `path` holds leaf and parent; the
        // loop below then builds the parent before the leaf.
        std::vector<int32_t> path;
        int32_t c = cls;
        for (; c >= 0 && !classes[c].archived; c = classes[c].super) path.push_back(c);
        const Class* super = c >= 0 ? classes[c].archived : nullptr;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            ClassEntry& e = classes[*it];
            // Looked up by the archived name and not by its substitute, because the result
            // describes the chain as it stands in the archive.
            const Class* k = generic ? nullptr : Class::named(e.name);
            // The superclass is compared by identity, so it must be settled first. A runtime class
            // whose ancestor differs from the archived one is therefore replaced by a placeholder
            // too.
            if (k && k->version() == e.version && k->superclass() == super)
                e.archived = k;
            else
                e.archived = &Class::placeholder(e.name, e.version, super);
            super = e.archived;
        }
        return classes[cls].archived;
    }

    // Prefers the runtime class after substitution; with none, or in generic reading, the archived
    // chain stands in. Nil gives an empty value.
    TypedValue::ClassValue classValue(int32_t cls) {
        if (cls < 0) return {};
        resolve(cls);
        return {classes[cls].named ? classes[cls].named : archivedClass(cls)};
    }

    // ---- objects

    // The table holds the object read (its count stays with the table).
    Object* readObject() {
        const size_t at = in.offset();
        const int8_t h = in.head("an object");
        if (h == ts::kNull) return nullptr;
        if (h != ts::kNew) {
            const size_t i = tableIndex(h, at, "an object", table.size());
            if (table[i].kind() != Kind::Object) [[unlikely]] {
                if (table[i].kind() != Kind::Lazy) notA("an object", i, at);
                remake(i);
            }
            lastObjectEntry = i;
            return table[i].object();
        }
        DepthGuard guard(*this, at);
        if (at >= nextProgress) [[unlikely]]
            progressed(at);
        const size_t index = table.size();
        addEntry(Kind::Object, -1);
        const int32_t cls = readClassChain();
        if (cls < 0) fail(at, "object without a class");
        resolve(cls);
        if (filter && !filter(classes[cls].named, classes[cls].name)) [[unlikely]]
            fail(at, "an object of class " + quoted(classes[cls].name) + ", which is not read here");
        Ref<Object> object = classes[cls].creator ? classes[cls].creator->create() : nullptr;
        if (!object) object = make<ArchivedObject>(archivedClass(cls), static_cast<int64_t>(index));
        // The table holds the object's one count while it is read; no other copy is made.
        Object* const raw = object.get();
        table[index].setObject(std::move(object));

        const size_t transientMark = transients.size();
        {
            decoding.push_back(raw);
            table[index].setInProgress(true);
            struct Pop {  // the table grows while the contents are read: keep the index, not a reference
                std::vector<const Object*>& v;
                std::vector<Entry>& t;
                size_t i;
                ~Pop() {
                    v.pop_back();
                    t[i].setInProgress(false);
                }
            } pop{decoding, table, index};
            raw->initWithCoder(self);
            if (pending || in.atEnd() || in.peek() != ts::kEndOfObject) [[unlikely]]
                noEndOfObject(cls, at);
            in.skip(1);
        }
        Ref<Object> awake = raw->awakeAfterUsingCoder(self);
        if (awake.get() != raw) table[index].setObject(std::move(awake));
        if (transients.size() != transientMark) dropTransients(transientMark);
        lastObjectEntry = index;
        return table[index].object();
    }

    [[gnu::noinline]] void progressed(size_t at) {
        nextProgress = at + kProgressStep;
        if (CoderContext* c = self.context()) c->readUpTo(base + at);
    }

    // ---- objects let go while the archive is read
    //
    // Every object read stays in the table until the reader ends, as any later part of the archive
    // may refer back to it. Most are kept by what read them anyway, but some are only looked at:
    // a node copies its users and containers out of the set and the list read, an operation its
    // operands out of its table (a dictionary of string keys), and a document holds a few of these
    // per node. Such a collection (and a dictionary's keys) is let go as soon as the object that
    // read it is read, when nothing else holds it; its entry keeps what it takes to make it again,
    // so that a later reference back gets an equal object, the same one for every reference.
    //
    // A lazy entry's payload: bits 0-1 its form.
    //  - A string: above, the number of its text.
    //  - A dictionary of at most kLazyMaxCount entries whose keys and values were read inside it:
    //    bit 2 the mutable form, bits 3-4 the count, then for each entry how many table entries
    //    after the dictionary's own its key's and its value's entries are (a byte each).
    //  - A list or a set: bits 2-4 its class; bit 5 set when it keeps its one member (or none)
    //    in the entry: bits 6-13 the member's count, and the member's address above; otherwise
    //    bits 6 and up index `lazyParts`: the count of members, then each member (with its count
    //    for a set). The members are held (counted) there.
    enum Form : uint64_t { kLazyString = 0, kLazyDictionary = 1, kLazyCollection = 2 };
    enum Collection : uint64_t { kArray, kMutableArray, kSet, kMutableSet, kCountedSet, kNotCollection };
    static constexpr size_t kLazyMaxCount = 3;
    static constexpr size_t kLazyReach = 255;
    static constexpr uint64_t kInlineMember = uint64_t{1} << 5;
    static constexpr int kMemberShift = 14;
    static constexpr uint64_t kMaxInlineCount = 255;

    [[gnu::noinline]] void dropTransients(size_t mark) {
        for (size_t k = mark; k < transients.size(); ++k) {
            const size_t d = transients[k];
            Object* const o = table[d].object();
            if (!o || table[d].inProgress() || o->retainCount() != 1) continue;
            const Collection c = collectionOf(*o);
            if (c != kNotCollection) {
                dropCollection(d, c);
                continue;
            }
            if (o->isMemberOf(MutableDictionary::staticClass()) || o->isMemberOf(Dictionary::staticClass()))
                dropDictionary(d);
        }
        transients.resize(mark);
    }

    static Collection collectionOf(const Object& o) {
        if (o.isMemberOf(MutableArray::staticClass())) return kMutableArray;
        if (o.isMemberOf(CountedSet::staticClass())) return kCountedSet;
        if (o.isMemberOf(Array::staticClass())) return kArray;
        if (o.isMemberOf(MutableSet::staticClass())) return kMutableSet;
        if (o.isMemberOf(Set::staticClass())) return kSet;
        return kNotCollection;
    }

    static uint64_t addressBits(const Object* o) noexcept { return reinterpret_cast<uintptr_t>(o) >> 3; }
    static Object* fromAddressBits(uint64_t bits) noexcept { return reinterpret_cast<Object*>(uintptr_t(bits << 3)); }

    void dropCollection(size_t d, Collection c) {
        const Object* const o = table[d].object();
        const bool isArray = c == kArray || c == kMutableArray;
        const size_t n = isArray ? static_cast<const Array*>(o)->count() : static_cast<const Set*>(o)->count();
        auto member = [&](size_t i) -> Object* {
            return isArray ? static_cast<const Array*>(o)->objects()[i].get() : static_cast<const Set*>(o)->entries()[i].key.get();
        };
        auto countOf = [&](size_t i) -> uint64_t { return isArray ? 1 : static_cast<const Set*>(o)->entries()[i].value; };
        uint64_t payload = kLazyCollection | (uint64_t{c} << 2);
        if (n == 0 || (n == 1 && countOf(0) <= kMaxInlineCount && addressBits(member(0)) < (uint64_t{1} << (61 - kMemberShift)))) {
            payload |= kInlineMember;
            if (n == 1) {
                member(0)->retain();
                payload |= (countOf(0) << 6) | (addressBits(member(0)) << kMemberShift);
            }
        } else {
            payload |= uint64_t{lazyParts.size()} << 6;
            lazyParts.push_back(n * 2 + (isArray ? 0 : 1));
            for (size_t i = 0; i < n; ++i) {
                Object* m = member(i);
                m->retain();
                lazyParts.push_back(reinterpret_cast<uintptr_t>(m));
                if (!isArray) lazyParts.push_back(countOf(i));
            }
        }
        table[d].setLazy(payload);
        ++letGo;
    }

    void dropDictionary(size_t d) {
        const auto& entries = static_cast<const Dictionary*>(table[d].object())->entries();
        const size_t n = entries.size();
        if (n > kLazyMaxCount) return;
        // Where each key and value is among the entries that follow the dictionary's.
        const Object* wanted[2 * kLazyMaxCount];
        uint64_t rel[2 * kLazyMaxCount] = {};
        for (size_t i = 0; i < n; ++i) {
            wanted[2 * i] = entries[i].key.get();
            wanted[2 * i + 1] = entries[i].value.get();
        }
        size_t missing = 2 * n;
        const size_t end = std::min(table.size(), d + 1 + kLazyReach);
        for (size_t j = d + 1; j < end && missing > 0; ++j) {
            const Object* here = table[j].object();
            if (!here) continue;
            for (size_t w = 0; w < 2 * n; ++w)
                if (rel[w] == 0 && wanted[w] == here) {
                    rel[w] = j - d;
                    --missing;
                }
        }
        if (missing > 0) return;
        const bool mutableForm = table[d].object()->isMemberOf(MutableDictionary::staticClass());
        uint64_t payload = kLazyDictionary | (uint64_t{mutableForm} << 2) | (uint64_t{n} << 3);
        for (size_t w = 0; w < 2 * n; ++w) payload |= rel[w] << (5 + 8 * w);
        table[d].setLazy(payload);  // the dictionary goes, and its hold on its keys and values
        ++letGo;
        for (size_t i = 0; i < n; ++i) dropString(d + rel[2 * i]);
    }

    void dropString(size_t s) {
        Object* const o = table[s].object();
        if (!o || table[s].inProgress() || o->retainCount() != 1 || !o->isMemberOf(String::staticClass())) return;
        table[s].setLazy(kLazyString | (textId(static_cast<const String*>(o)->utf8()) << 2));
        ++letGo;
    }

    uint64_t textId(std::string_view text) {
        // Documents repeat a few keys: the last one comes first.
        if (lastTextId != UINT64_MAX && lazyTexts[lastTextId] == text) return lastTextId;
        auto it = lazyTextIds.find(text);
        if (it == lazyTextIds.end()) {
            lazyTexts.emplace_back(text);
            it = lazyTextIds.emplace(lazyTexts.back(), lazyTexts.size() - 1).first;
        }
        return lastTextId = it->second;
    }

    // Makes the object of a lazy entry again: the same class and contents it was read with.
    [[gnu::noinline]] void remake(size_t i) {
        const uint64_t payload = table[i].lazyPayload();
        switch (payload & 3) {
            case kLazyString: table[i].setObject(make<String>(lazyTexts[payload >> 2])); return;
            case kLazyDictionary: {
                const size_t n = (payload >> 3) & 3;
                std::vector<std::pair<Ref<Object>, Ref<Object>>> entries;
                entries.reserve(n);
                for (size_t e = 0; e < n; ++e) {
                    const size_t k = i + ((payload >> (5 + 16 * e)) & 0xff);
                    const size_t v = i + ((payload >> (13 + 16 * e)) & 0xff);
                    if (table[k].kind() == Kind::Lazy) remake(k);
                    if (table[v].kind() == Kind::Lazy) remake(v);
                    entries.emplace_back(Ref<Object>(table[k].object()), Ref<Object>(table[v].object()));
                }
                table[i].setObject(Dictionary::madeOfEntries((payload >> 2) & 1, std::move(entries)));
                return;
            }
            default: break;
        }
        const auto c = static_cast<Collection>((payload >> 2) & 7);
        // The members with their counts; the entry's own holds on them pass to the new object.
        std::vector<std::pair<Ref<Object>, uint32_t>> members;
        if (payload & kInlineMember) {
            if (Object* m = fromAddressBits(payload >> kMemberShift)) members.emplace_back(adopt(m), (payload >> 6) & 0xff);
        } else {
            size_t at = payload >> 6;
            const size_t n = lazyParts[at++] / 2;
            members.reserve(n);
            for (size_t m = 0; m < n; ++m) {
                Object* member = reinterpret_cast<Object*>(std::exchange(lazyParts[at++], 0));
                const uint32_t count = c == kArray || c == kMutableArray ? 1 : static_cast<uint32_t>(lazyParts[at++]);
                members.emplace_back(adopt(member), count);
            }
        }
        Ref<Object> made;
        if (c == kArray || c == kMutableArray) {
            std::vector<Ref<Object>> items;
            items.reserve(members.size());
            for (auto& m : members) items.push_back(std::move(m.first));
            made = c == kArray ? Ref<Object>(make<Array>(std::move(items))) : Ref<Object>(make<MutableArray>(std::move(items)));
        } else {
            made = Set::madeOfEntries(c == kSet ? 0 : c == kMutableSet ? 1 : 2, std::move(members));
        }
        table[i].setObject(std::move(made));
    }

    static Ref<Object> adopt(Object* held) {
        Ref<Object> r(held);
        held->release();  // the hold the entry had
        return r;
    }

    // Lets go of what lazy entries hold, before the table goes.
    void releaseLazyHolds() noexcept {
        for (Entry& e : table)
            if (e.kind() == Kind::Lazy) {
                const uint64_t payload = e.lazyPayload();
                if ((payload & 3) == kLazyCollection && (payload & kInlineMember))
                    if (Object* m = fromAddressBits(payload >> kMemberShift)) m->release();
            }
        // Each part: twice its count (plus one for a set), then the members, each with its count
        // in a set; members made again are taken out (zero).
        for (size_t at = 0; at < lazyParts.size();) {
            const bool isSet = lazyParts[at] & 1;
            const size_t n = lazyParts[at++] / 2;
            for (size_t m = 0; m < n; ++m, at += isSet ? 2 : 1)
                if (Object* member = reinterpret_cast<Object*>(lazyParts[at])) member->release();
        }
    }
    // ---- C strings

    std::optional<std::string> readCString() {
        const auto s = readCStringView();
        return s ? std::optional<std::string>(*s) : std::nullopt;
    }
    std::optional<std::string_view> readCStringView() {
        const size_t at = in.offset();
        const int8_t h = in.head("a C string");
        if (h == ts::kNull) return std::nullopt;
        if (h == ts::kNew) {
            const size_t index = table.size();
            addEntry(Kind::CString, -1);
            const int32_t s = readSharedString("the text of a C string");
            if (s < 0) fail(at, "C string without text");
            table[index].setIndex(s);
            return strings[s];
        }
        const size_t i = tableIndex(h, at, "a C string", table.size());
        if (table[i].kind() != Kind::CString) [[unlikely]]
            notA("a C string", i, at);
        return strings[table[i].index()];
    }

    std::string_view readBytes() {
        const size_t n = in.length("byte string length");
        return in.take(n, "byte string");
    }

    // ---- generic values

    // Checks a type against the bytes it can consume; answers its elements.
    void checkCost(std::string_view t, uint64_t minBytes, size_t at) {
        if (ts::typeTooCostly(t.size(), minBytes)) fail(at, "type string " + quoted(t) + " too long for its values");
        if (minBytes > in.remaining())
            fail(at, "type string " + quoted(t) + " needs " + std::to_string(minBytes) + " bytes, " +
                         std::to_string(in.remaining()) + " remain");
    }

    // Reads the values of one group, one per top-level element of `types`. `at` is the offset of
    // the group and is used only in messages.
    std::vector<TypedValue> readValues(std::string_view types, size_t at) {
        std::vector<std::string_view> elements;
        uint64_t minBytes = 0;
        if (types.empty() || !ts::splitTypes(types, elements, &minBytes))
            fail(at, "malformed type string " + quoted(types));
        checkCost(types, minBytes, at);
        std::vector<TypedValue> values;
        values.reserve(elements.size());  // bounded by the type string, not by a count
        for (std::string_view e : elements) values.push_back(readValue(e, at));
        return values;
    }

    // Reads one value, calling itself for the items of arrays and the fields of structures. `e`
    // must be a single element that has already parsed successfully; the array and structure cases
    // rely on that and do not check its form again.
    TypedValue readValue(std::string_view e, size_t at) {
        TypedValue v;
        switch (e.front()) {
            // A char is a raw byte and not an encoded integer: 0x81 is -127 here, not the tag of a
            // 2-byte integer.
            case 'c': v.v = int64_t{static_cast<int8_t>(in.rawByte("a char"))}; break;
            case 'C': case 'B': v.v = int64_t{in.rawByte("a char")}; break;
            case 's': v.v = int64_t{int16Value()}; break;
            // The cast undoes the signed result of int16Value, so 65535 comes out as 65535 and not
            // -1.
            case 'S': v.v = int64_t{static_cast<uint16_t>(int16Value())}; break;
            case 'i': case 'l': v.v = int64_t{int32Value()}; break;
            case 'I': case 'L': v.v = int64_t{static_cast<uint32_t>(int32Value())}; break;
            // Both codes are kept as a signed 64-bit value.
            case 'q': case 'Q': v.v = in.integer("an integer"); break;
            case 'f': v.v = double{in.real<float>("a float")}; break;
            case 'd': v.v = in.real<double>("a double"); break;
            case '+': v.v = TypedValue::Bytes{std::string(readBytes())}; break;
            case '*': v.v = TypedValue::CString{readCString()}; break;
            // A selector is a bare shared string, nil allowed. Unlike '*', it takes no entry in
            // the pointer table.
            case ':': case '%': {
                const int32_t s = readSharedString("a selector");
                v.v = TypedValue::Selector{s < 0 ? std::nullopt : std::optional<std::string>(strings[s])};
                break;
            }
            // The Ref adds a count for the value beside the one the table holds.
            case '@': v.v = Ref<Object>(readObject()); break;
            case '#': v.v = classValue(readClassChain()); break;
            // Consumes nothing and leaves the value in its default state.
            case '!': break;
            case '[': {
                DepthGuard guard(*this, at);
                uint64_t count;
                std::string_view item;
                ts::splitArray(e, count, item);
                const ts::TypeElement ie = ts::parseTypeElement(item, 0);
                // Elements that take no bytes would let a huge count produce items without using
                // up data, and a zero here would also break the division below.
                if (ie.minBytes == 0) fail(at, "array of empty elements in " + quoted(e));
                if (ts::typeTooCostly(item.size(), ie.minBytes))
                    fail(at, "type string " + quoted(item) + " too long for its values");
                // Compares by division, so a huge count cannot overflow. "[100d]" with 60 bytes
                // left fails at once, since each double takes at least one byte.
                if (count > in.remaining() / ie.minBytes)
                    fail(in.offset(), "array " + quoted(e) + " runs past the end of the data (" +
                                          std::to_string(in.remaining()) + " bytes remain)");
                // Chars are raw bytes, so the whole array is taken as one block and yields the
                // same Bytes value as '+'.
                if (item == "c" || item == "C") {
                    v.v = TypedValue::Bytes{std::string(in.take(count, "byte array"))};
                    break;
                }
                TypedValue::List list;
                for (uint64_t i = 0; i < count; ++i) list.items.push_back(readValue(item, at));
                v.v = std::move(list);
                break;
            }
            case '{': {
                DepthGuard guard(*this, at);
                TypedValue::List list;
                const std::string_view fields = ts::structFields(e);
                for (size_t pos = 0; pos < fields.size();) {
                    // The fields were parsed along with the enclosing type, so `end` is past `pos`
                    // and the loop always advances.
                    const size_t end = ts::parseTypeElement(fields, pos).end;
                    list.items.push_back(readValue(fields.substr(pos, end - pos), at));
                    pos = end;
                }
                v.v = std::move(list);
                break;
            }
            default: fail(at, "unsupported type code in " + quoted(e));
        }
        return v;
    }

    // Reads the next type string ahead and keeps it for the next readType; peeking again answers
    // the same one. There is none at the end of the data or of an object.
    std::optional<std::string_view> peekType() {
        if (pending) return pendingType;
        if (in.atEnd() || in.peek() == ts::kEndOfObject) return std::nullopt;
        size_t at;
        const std::string_view t = readType(at);
        pending = true;
        pendingType = t;
        pendingAt = at;
        return t;
    }
};

// ---- public interface

TypedUnarchiver::TypedUnarchiver(std::span<const uint8_t> data) : impl_(new Impl(*this, data)) {
    impl_->table.reserve(std::min(data.size() / Impl::kBytesPerEntry, Impl::kReserveAt));
    try {
        impl_->readHeader();
    } catch (...) {
        delete impl_;
        throw;
    }
}

TypedUnarchiver::~TypedUnarchiver() { delete impl_; }

// Lets no exception through: a failure gives null, and `error` is written only then. The returned
// Ref keeps the root alive once the reader and its table are gone.
Ref<Object> TypedUnarchiver::unarchiveObjectWithData(std::span<const uint8_t> data, std::string* error,
                                                     CoderContext* context) {
    try {
        TypedUnarchiver reader(data);
        reader.setContext(context);
        return reader.decodeObject();
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    } catch (...) {
        if (error) *error = "unknown failure while reading an archive";
    }
    return nullptr;
}

size_t TypedUnarchiver::objectsLetGo() const noexcept { return impl_->letGo; }

int TypedUnarchiver::streamerVersion() const noexcept { return impl_->streamer; }
bool TypedUnarchiver::isBigEndian() const noexcept { return impl_->big; }
int TypedUnarchiver::systemVersion() const noexcept { return impl_->system; }
// After a peek this still answers where the group begins, although `in` is past its type string.
size_t TypedUnarchiver::offset() const noexcept { return impl_->pending ? impl_->pendingAt : impl_->in.offset(); }
// After a peek the type string read ahead no longer counts as remaining.
size_t TypedUnarchiver::remaining() const noexcept { return impl_->in.remaining(); }
// A pending type string means a group is still to be read, even when no bytes follow it.
bool TypedUnarchiver::atEnd() const noexcept { return !impl_->pending && impl_->in.atEnd(); }

Ref<Object> TypedUnarchiver::decodeObject() {
    impl_->expectType("@");
    return Ref<Object>(impl_->readObject());
}

// Answers the object without a count of its own. The reader's table keeps it alive, so a caller
// that needs it longer must take a Ref.
Object* TypedUnarchiver::decodeObjectLink() {
    impl_->expectType("@");
    return impl_->readObject();
}

Object* TypedUnarchiver::decodeTransientObjectLink() {
    impl_->expectType("@");
    const size_t before = impl_->table.size();
    Object* const object = impl_->readObject();
    // Only an object made here: one read before may be held by what read it first.
    if (object && impl_->lastObjectEntry >= before && impl_->lastObjectEntry != SIZE_MAX)
        impl_->transients.push_back(impl_->lastObjectEntry);
    return object;
}

int8_t TypedUnarchiver::decodeChar() {
    impl_->expectType("c");
    return static_cast<int8_t>(impl_->in.rawByte("a char"));
}

int32_t TypedUnarchiver::decodeInt() {
    impl_->expectType("i");
    return impl_->int32Value();
}

uint32_t TypedUnarchiver::decodeUnsigned() {
    impl_->expectType("I");
    return static_cast<uint32_t>(impl_->int32Value());
}

int64_t TypedUnarchiver::decodeLongLong() {
    impl_->expectType("q");
    return impl_->in.integer("an integer");
}

float TypedUnarchiver::decodeFloat() {
    impl_->expectType("f");
    return impl_->in.real<float>("a float");
}

double TypedUnarchiver::decodeDouble() {
    impl_->expectType("d");
    return impl_->in.real<double>("a double");
}

std::string TypedUnarchiver::decodeBytes() { return std::string(decodeBytesView()); }

// The view points into the archive's data and is valid as long as that data is, even after the
// reader is gone.
std::string_view TypedUnarchiver::decodeBytesView() {
    impl_->expectType("+");
    return impl_->readBytes();
}

std::optional<std::string> TypedUnarchiver::decodeCString() {
    impl_->expectType("*");
    return impl_->readCString();
}

std::optional<std::string_view> TypedUnarchiver::decodeCStringView() {
    impl_->expectType("*");
    return impl_->readCStringView();
}

void TypedUnarchiver::decodePoint(float& x, float& y) {
    impl_->expectType("{_NSPoint=ff}");
    x = impl_->in.real<float>("a float");
    y = impl_->in.real<float>("a float");
}

void TypedUnarchiver::decodeSize(float& w, float& h) {
    impl_->expectType("{_NSSize=ff}");
    w = impl_->in.real<float>("a float");
    h = impl_->in.real<float>("a float");
}

// One type string covers all four floats, which follow in the order of its nested fields: origin
// first, then size.
void TypedUnarchiver::decodeRect(float& x, float& y, float& w, float& h) {
    impl_->expectType("{_NSRect={_NSPoint=ff}{_NSSize=ff}}");
    for (float* f : {&x, &y, &w, &h}) *f = impl_->in.real<float>("a float");
}

std::vector<double> TypedUnarchiver::decodeDoubleArray(size_t count) {
    // The count is part of the type string, so an array archived with another length fails here,
    // before any value is read.
    impl_->expectType("[" + std::to_string(count) + "d]");
    // Grows as values arrive instead of reserving, because `count` comes from the caller and has
    // not been measured against the data.
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i) values.push_back(impl_->in.real<double>("a double"));
    return values;
}

std::vector<uint8_t> TypedUnarchiver::decodeDataObject() {
    const std::span<const uint8_t> bytes = decodeDataObjectView();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::span<const uint8_t> TypedUnarchiver::decodeDataObjectView() {
    const size_t at = impl_->expectType("i");
    const int64_t n = impl_->int32Value();
    if (n < 0 || static_cast<uint64_t>(n) > impl_->in.remaining())
        impl_->fail(at, "data length " + std::to_string(n) + " exceeds the " + std::to_string(impl_->in.remaining()) +
                            " bytes that remain");
    char type[24];
    type[0] = '[';
    char* e = std::to_chars(type + 1, type + sizeof type - 2, n).ptr;
    *e++ = 'c';
    *e++ = ']';
    impl_->expectType(std::string_view(type, static_cast<size_t>(e - type)));
    const std::string_view bytes = impl_->in.take(static_cast<size_t>(n), "data");
    // As byte pointers, so that a copy is one block move rather than a loop converting chars.
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The whole string must match the one written: "ii" does not accept two separate "i" groups.
std::vector<TypedValue> TypedUnarchiver::decodeValues(std::string_view types) {
    const size_t at = impl_->expectType(types);
    return impl_->readValues(types, at);
}

std::optional<std::string> TypedUnarchiver::peekGroupType() {
    const auto t = impl_->peekType();
    return t ? std::optional<std::string>(*t) : std::nullopt;
}

// Takes whatever group comes next, using a type string peeked at before if there is one. The view
// `t` points into the data, so it stays valid while nested objects add to `strings`.
std::vector<TypedValue> TypedUnarchiver::decodeAnyGroup(std::string* types) {
    size_t at;
    const std::string_view t = impl_->readType(at);
    if (types) *types = t;
    return impl_->readValues(t, at);
}

// A type string read ahead means another group comes first, so the answer is then false.
bool TypedUnarchiver::atEndOfObject() {
    return !impl_->pending && !impl_->in.atEnd() && impl_->in.peek() == ts::kEndOfObject;
}

// Decodes the remaining groups and drops their values instead of skipping bytes, because the
// strings, classes and objects in them must enter the tables for later references to count
// correctly. Stops in front of the end marker, which readObject consumes itself. If the data ends
// first, decodeAnyGroup throws.
void TypedUnarchiver::skipToEndOfObject() {
    while (!atEndOfObject()) decodeAnyGroup();
}

int TypedUnarchiver::versionForClassName(std::string_view name) const {
    Impl& k = *impl_;
    // Names are only ever added to `versions`, so an unchanged size means that the remembered
    // answers still hold. When it has grown they are all dropped, since a name answered with
    // kNotFound may now be known.
    if (k.recentFor == k.versions.size()) {
        for (const Impl::VersionAnswer& a : k.recentVersions)
            if (a.used && a.name == name) return a.version;
    } else {
        for (Impl::VersionAnswer& a : k.recentVersions) a = {};
        k.recentFor = k.versions.size();
    }
    const auto it = k.versions.find(name);
    const int version = it == k.versions.end() ? kNotFound : it->second;
    // The four slots are overwritten in turn, oldest first. Names not found are remembered too.
    Impl::VersionAnswer& slot = k.recentVersions[k.recentNext++ % std::size(k.recentVersions)];
    slot.name.assign(name);
    slot.version = version;
    slot.used = true;
    return version;
}

// Consulted when a class is first resolved, so it must be set before the first object of that
// class is read. A second call for the same archived name replaces the first.
void TypedUnarchiver::decodeClassName(std::string_view archivedName, std::string_view className) {
    impl_->substitutions[std::string(archivedName)] = std::string(className);
}

// Applies to all readers, but yields to a substitution made on the reader itself.
void TypedUnarchiver::decodeClassNameGlobally(std::string_view archivedName, std::string_view className) {
    GlobalSubstitutions& g = globalSubstitutions();
    std::lock_guard lock(g.lock);
    g.names[std::string(archivedName)] = std::string(className);
}

// Asked when the class found by name is absent or cannot create instances, at most once per
// archived class entry and not at all in generic reading.
void TypedUnarchiver::setMissingClassHandler(MissingClassHandler handler) { impl_->missing = std::move(handler); }

void TypedUnarchiver::setClassFilter(ClassFilter filter) { impl_->filter = std::move(filter); }

// Affects only classes not resolved yet, so it belongs before the first decode call.
void TypedUnarchiver::setGenericReading(bool generic) noexcept { impl_->generic = generic; }

bool TypedUnarchiver::isBeingDecoded(const Object* object) const {
    const size_t last = impl_->lastObjectEntry;
    if (last < impl_->table.size() && impl_->table[last].object() == object) return impl_->table[last].inProgress();
    for (const Object* o : impl_->decoding)
        if (o == object) return true;
    return false;
}

}  // namespace vx
