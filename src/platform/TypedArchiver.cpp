#include "platform/TypedArchiver.h"

#include "platform/StackRoom.h"

#include <charconv>
#include <stdexcept>

#include "platform/Class.h"
#include "platform/Prefetch.h"
#include "platform/String.h"
#include "platform/TypedStreamFormat.h"

namespace vx {
namespace {

struct StringHash {
    using is_transparent = void;
    // With is_transparent and equal_to<>, find accepts a string_view without building a
    // std::string for each lookup.
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
using StringTable = std::unordered_map<std::string, int64_t, StringHash, std::equal_to<>>;

// Open addressing from addresses to what the writer knows of them: the writer looks up every
// object it meets, so a flat table with no node per entry matters. One table serves both passes
// of a root encoding: the first marks the objects it reaches, the second numbers those it writes.
class AddressMap {
public:
    class Slot {
    public:
        bool reached() const noexcept { return (value_ & kReached) != 0; }
        bool written() const noexcept { return (value_ & kWritten) != 0; }
        int64_t label() const noexcept { return value_ >> kFlagBits; }
        // Until it is written, the label holds where the first pass reached it (its place in the
        // writer's list of objects), which tells the second pass what comes next.
        void markReached(int64_t order) noexcept {
            value_ = written() ? value_ | kReached : (order << kFlagBits) | kReached;
        }
        void markWritten(int64_t label) noexcept { value_ = (label << kFlagBits) | (value_ & kReached) | kWritten; }

    private:
        friend class AddressMap;
        static constexpr int64_t kReached = 1, kWritten = 2;
        static constexpr int kFlagBits = 2;
        const void* key_ = nullptr;
        int64_t value_ = 0;  // the label above the two flags
    };

    // The slot of `p` (never null), a blank one newly entered when `added`. Valid until the next
    // entry is added.
    Slot& find(const void* p, bool& added) {
        if (full(size_ + 1)) grow();
        for (size_t i = slot(p);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.key_ == p) {
                added = false;
                return s;
            }
            if (!s.key_) {
                s.key_ = p;
                ++size_;
                added = true;
                return s;
            }
        }
    }
    // Room for `n` entries without regrowth.
    void reserve(size_t n) {
        size_t want = 64;
        while (full(n + 1, want)) want *= 2;
        if (want > slots_.size()) rehash(want);
    }
    size_t size() const noexcept { return size_; }
    // Asks for the line of the slot where a look-up of `p` starts.
    void prefetch(const void* p) const noexcept {
        if (!slots_.empty()) prefetchLine(&slots_[slot(p)]);
    }
    const Slot* lookup(const void* p) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = slot(p);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].key_ == p) return &slots_[i];
            if (!slots_[i].key_) return nullptr;
        }
    }

private:
    // Filled to three quarters at most: the keys are spread well, and a document's table holds
    // two entries for each of its nodes or so, which makes it the writer's largest part.
    bool full(size_t entries, size_t slots) const noexcept { return 4 * entries > 3 * slots; }
    bool full(size_t entries) const noexcept { return full(entries, slots_.size()); }
    // Objects of one page of memory share a run of slots, in the order of their addresses: the
    // writer meets objects in about the order they were made (read), so that its look-ups stay in
    // a few pages of the table. The pages themselves are spread.
    static constexpr int kRunBits = 8;  // a run of 256 slots for each 4 KB page (16 bytes a slot)
    size_t slot(const void* p) const {
        const auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
        uint64_t x = a >> 12;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return static_cast<size_t>((x << kRunBits) | ((a >> 4) & ((1u << kRunBits) - 1))) & (slots_.size() - 1);
    }
    void grow() { rehash(slots_.empty() ? 64 : slots_.size() * 2); }
    void rehash(size_t count) {
        std::vector<Slot> old(count);
        old.swap(slots_);
        for (const Slot& s : old) {
            if (!s.key_) continue;
            size_t i = slot(s.key_);
            while (slots_[i].key_) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    size_t size_ = 0;
};

[[noreturn]] void mismatch(std::string_view type, const char* what) {
    throw std::invalid_argument("value for type \"" + std::string(type) + "\" is not " + what);
}

}  // namespace

struct TypedArchiver::Impl {
    explicit Impl(std::vector<uint8_t>& out) : sink(out) {}

    ts::ByteSink sink;
    StringTable strings;                                  // shared strings, by content
    // Objects by identity: reached by the first pass of a root encoding, numbered when written.
    AddressMap identities;
    StringTable cstrings;                                 // C strings, by content (same numbering)
    int64_t nextLabel = ts::kSmallestLabel;
    // The last shared strings written, by the caller's pointer: most type strings are literals.
    struct Recent {
        const char* data = nullptr;
        std::string_view text;  // the table's own copy
        int64_t label = 0;
    };
    Recent recent[16];
    bool hasRoot = false;
    std::unordered_map<std::string, std::string> classNames;
    // Objects written or traversed stay alive until the archiver ends: identities are addresses,
    // and an object made for the archive alone (a list built by encodeWithCoder) must not leave
    // its address to a later one. Objects not managed by reference counts are not kept.
    std::vector<Ref<Object>> kept;
    // The second pass writes objects in about the order the first reached them (kept's order):
    // from the place of the one being written, the slot and first lines of one this far ahead are
    // asked for, so that neither waits on memory when its turn comes in a large archive.
    static constexpr size_t kPrefetchDistance = 16;
    void prefetchAhead(int64_t order) const noexcept {
        const size_t next = static_cast<size_t>(order) + kPrefetchDistance;
        if (next >= kept.size()) return;
        const Object* o = kept[next].get();
        identities.prefetch(o);
        prefetchNodeLines(o);
    }
    void keep(const Object* o) {
        if (o->retainCount() > 0) kept.emplace_back(const_cast<Object*>(o));
    }

    void sharedString(std::string_view s) {
        Recent& r = recent[(reinterpret_cast<uintptr_t>(s.data()) >> 3) & 15];
        // The pointer alone is not enough: encodeDataObject builds type strings in a local buffer,
        // so one address can hold different texts over time.
        if (r.data == s.data() && r.text == s) {
            sink.integer(r.label);
            return;
        }
        auto it = strings.find(s);
        if (it != strings.end()) {
            sink.integer(it->second);
        } else {
            // Taken before the insertion, so the first string gets kSmallestLabel and the next one
            // more.
            const auto label = static_cast<int64_t>(ts::kSmallestLabel + strings.size());
            it = strings.emplace(std::string(s), label).first;
            sink.tag(ts::kNew);
            sink.lengthAndBytes(s);
        }
        r = {s.data(), it->first, it->second};
    }

    // True when `p` was written already (its reference is written); else it takes the next number.
    // `added` tells whether the first pass had not met it.
    bool referenceOrNew(const void* p, bool& added) {
        AddressMap::Slot& s = identities.find(p, added);
        if (s.written()) {
            sink.integer(s.label());
            return true;
        }
        if (!added && s.reached()) prefetchAhead(s.label());
        s.markWritten(nextLabel++);
        sink.tag(ts::kNew);
        return false;
    }

    // Classes are numbered in a table of their own: every object written looks its class up, and
    // in the table of objects that look-up could land in a long run of occupied slots.
    std::unordered_map<const Class*, int64_t> classLabels;

    void classChain(const Class* c) {
        for (; c; c = c->superclass()) {
            const auto [it, added] = classLabels.try_emplace(c, nextLabel);
            if (!added) {
                sink.integer(it->second);
                return;
            }
            ++nextLabel;
            sink.tag(ts::kNew);
            const auto renamed = classNames.find(c->name());
            sharedString(renamed == classNames.end() ? std::string_view(c->name()) : std::string_view(renamed->second));
            sink.integer(c->version());
        }
        sink.tag(ts::kNull);
    }

    void cString(const std::string* text) {
        if (!text) {
            sink.tag(ts::kNull);
            return;
        }
        // Matched by content, not address, so equal texts share a number. A new one also passes
        // its text through sharedString, which may in turn write just a number if the same text
        // was used as a type or class name.
        const auto [it, added] = cstrings.try_emplace(*text, nextLabel);
        if (!added) {
            sink.integer(it->second);
            return;
        }
        ++nextLabel;
        sink.tag(ts::kNew);
        sharedString(*text);
    }

    void object(const Object* o, TypedArchiver& self) {
        if (!o) {
            sink.tag(ts::kNull);
            return;
        }
        bool added;
        if (referenceOrNew(o, added)) return;
        roomFor(o);
        // What the first pass met is kept already.
        if (added) keep(o);
        classChain(&o->classForArchiver());
        o->encodeWithCoder(self);
        sink.tag(ts::kEndOfObject);
    }

    // Objects nest as deep as their links go; stop with an error before the stack runs out.
    void roomFor(const Object* o) const {
        if (!hasStackRoom()) [[unlikely]]
            tooDeep(o->classForArchiver());
    }
    void roomFor(const Class& c) const {
        if (!hasStackRoom()) [[unlikely]]
            tooDeep(c);
    }
    [[noreturn]] void tooDeep(const Class& c) const {
        throw ArchiveError(sink.size(), "objects nested deeper than this thread's stack holds, at an object of class " +
                                            c.name() + " (write the archive on a larger stack)");
    }

    // The first pass: every object reached unconditionally, each traversed once.
    void collect(const Object* o, TypedArchiver& self) {
        if (!o) return;
        bool added;
        AddressMap::Slot& s = identities.find(o, added);
        if (!s.reached()) {
            s.markReached(static_cast<int64_t>(kept.size()));
            roomFor(o);
            keep(o);
            o->encodeWithCoder(self);
        }
    }

    void value(std::string_view type, const TypedValue& v, TypedArchiver& self) {
        // Scalars are skipped in this pass; only objects, direct or nested in lists, matter.
        if (self.collecting_) {
            if (const Object* o = v.asObject()) collect(o, self);
            if (const auto* list = std::get_if<TypedValue::List>(&v.v)) {
                // Object slots can only stand inside arrays and structures; walk them generically.
                uint64_t count;
                std::string_view item;
                if (ts::splitArray(type, count, item)) {
                    for (const TypedValue& x : list->items) value(item, x, self);
                } else {
                    const std::string_view fields = ts::structFields(type);
                    size_t pos = 0;
                    for (const TypedValue& x : list->items) {
                        const size_t end = ts::parseTypeElement(fields, pos).end;
                        // A malformed element just ends the walk here; the writing pass reports it
                        // as a mismatch.
                        if (end == 0) break;
                        value(fields.substr(pos, end - pos), x, self);
                        pos = end;
                    }
                }
            }
            return;
        }
        // Accepts either kind of number, so a double may fill an integer slot.
        const auto integer = [&]() -> int64_t {
            if (!std::holds_alternative<int64_t>(v.v) && !std::holds_alternative<double>(v.v)) mismatch(type, "a number");
            return v.asInt();
        };
        // The type must not be empty; encodeValues rejects empty type strings before coming here.
        switch (type.front()) {
            // Values are cut to the slot's width, not range-checked: 300 for 'c' writes the byte
            // 44.
            case 'c': case 'C': case 'B': sink.byte(static_cast<uint8_t>(integer())); return;
            case 's': case 'S': sink.shortInteger(static_cast<int16_t>(integer())); return;
            case 'i': case 'I': case 'l': case 'L': sink.integer(static_cast<int32_t>(integer())); return;
            case 'q': case 'Q': sink.integer(integer()); return;
            case 'f':
                if (!std::holds_alternative<double>(v.v) && !std::holds_alternative<int64_t>(v.v)) mismatch(type, "a number");
                sink.real(static_cast<float>(v.asReal()));
                return;
            case 'd':
                if (!std::holds_alternative<double>(v.v) && !std::holds_alternative<int64_t>(v.v)) mismatch(type, "a number");
                sink.real(v.asReal());
                return;
            case '+': {
                const auto* b = std::get_if<TypedValue::Bytes>(&v.v);
                if (!b) mismatch(type, "a byte string");
                sink.lengthAndBytes(b->bytes);
                return;
            }
            case '*': {
                const auto* s = std::get_if<TypedValue::CString>(&v.v);
                if (!s) mismatch(type, "a C string");
                cString(s->text ? &*s->text : nullptr);
                return;
            }
            case ':': case '%': {
                // A selector goes into the shared strings by name and takes no number from
                // nextLabel.
                const auto* s = std::get_if<TypedValue::Selector>(&v.v);
                if (!s) mismatch(type, "a selector");
                if (s->name) sharedString(*s->name); else sink.tag(ts::kNull);
                return;
            }
            case '@':
                // Nil is allowed and ends up as the null tag.
                if (!std::holds_alternative<Ref<Object>>(v.v) && !std::holds_alternative<TypedValue::Nil>(v.v))
                    mismatch(type, "an object");
                object(v.asObject(), self);
                return;
            case '#': {
                const auto* c = std::get_if<TypedValue::ClassValue>(&v.v);
                if (!c && !std::holds_alternative<TypedValue::Nil>(v.v)) mismatch(type, "a class");
                classChain(c ? c->cls : nullptr);
                return;
            }
            // Writes no bytes, yet the element still uses up one of the given values.
            case '!': return;
            case '[': {
                uint64_t count;
                std::string_view item;
                ts::splitArray(type, count, item);
                // A char array may come as one byte string or as a list of numbers; the byte
                // string is copied whole, without a length, since the type already states it.
                if (const auto* b = std::get_if<TypedValue::Bytes>(&v.v); b && (item == "c" || item == "C")) {
                    if (b->bytes.size() != count) mismatch(type, "of the array's length");
                    sink.raw(b->bytes.data(), b->bytes.size());
                    return;
                }
                const auto* list = std::get_if<TypedValue::List>(&v.v);
                if (!list || list->items.size() != count) mismatch(type, "a list of the array's length");
                for (const TypedValue& x : list->items) value(item, x, self);
                return;
            }
            case '{': {
                const auto* list = std::get_if<TypedValue::List>(&v.v);
                if (!list) mismatch(type, "a list of the structure's fields");
                const std::string_view fields = ts::structFields(type);
                size_t pos = 0;
                for (const TypedValue& x : list->items) {
                    // Too many items run past the fields and fail here; too few fail after the
                    // loop. With fields "ff", a third item finds pos 2 at the end, and a single
                    // item leaves pos at 1.
                    const size_t end = pos < fields.size() ? ts::parseTypeElement(fields, pos).end : 0;
                    if (end == 0) mismatch(type, "a list of the structure's fields");
                    value(fields.substr(pos, end - pos), x, self);
                    pos = end;
                }
                if (pos != fields.size()) mismatch(type, "a list of the structure's fields");
                return;
            }
            default: mismatch(type, "of a supported type");
        }
    }
};

// The header goes through a second sink over the same out_, before impl_'s sink appends anything,
// so it opens the stream.
TypedArchiver::TypedArchiver() : impl_(new Impl(out_)) {
    ts::ByteSink header(out_);
    header.byte(ts::kStreamerVersion);
    header.lengthAndBytes(ts::kLittleEndianSignature);
    header.integer(ts::kSystemVersion);
}

TypedArchiver::~TypedArchiver() { delete impl_; }

std::vector<uint8_t> TypedArchiver::archivedDataWithRootObject(const Object* root, CoderContext* context,
                                                               ArchiveSize expected) {
    TypedArchiver archiver;
    archiver.out_.reserve(expected.bytes);
    archiver.impl_->identities.reserve(expected.objects);
    archiver.impl_->kept.reserve(expected.objects);
    archiver.setContext(context);
    archiver.encodeRootObject(root);
    return std::move(archiver.out_);
}

void TypedArchiver::encodeRootObject(const Object* root) {
    if (impl_->hasRoot) throw std::logic_error("encodeRootObject sent twice to one archiver");
    impl_->hasRoot = true;
    collecting_ = true;
    try {
        impl_->collect(root, *this);
    } catch (...) {
        collecting_ = false;
        throw;
    }
    collecting_ = false;
    // The real pass numbers every object the first one met, and their classes: a few more.
    impl_->identities.reserve(impl_->identities.size() + 64);
    secondPass_ = true;
    try {
        encodeObject(root);
    } catch (...) {
        secondPass_ = false;
        throw;
    }
    secondPass_ = false;
}

void TypedArchiver::encodeObject(const Object* object) {
    if (collecting_) {
        impl_->collect(object, *this);
        return;
    }
    // The type string comes before the object. Objects inside encodeValues skip this, as their "@"
    // is part of the larger type string.
    impl_->sharedString("@");
    impl_->object(object, *this);
}

void TypedArchiver::encodeConditionalObject(const Object* object) {
    if (!impl_->hasRoot) throw std::logic_error("encodeConditionalObject outside encodeRootObject");
    if (collecting_) return;
    impl_->sharedString("@");
    const AddressMap::Slot* s = object ? impl_->identities.lookup(object) : nullptr;
    impl_->object(s && s->reached() ? object : nullptr, *this);
}

void TypedArchiver::encodeChar(int8_t value) {
    if (collecting_) return;
    impl_->sharedString("c");
    impl_->sink.byte(static_cast<uint8_t>(value));
}

void TypedArchiver::encodeInt(int32_t value) {
    if (collecting_) return;
    impl_->sharedString("i");
    impl_->sink.integer(value);
}

void TypedArchiver::encodeUnsigned(uint32_t value) {
    if (collecting_) return;
    impl_->sharedString("I");
    // Keeps the 32 bits but writes them as signed: 4000000000 goes out as -294967296.
    impl_->sink.integer(static_cast<int32_t>(value));
}

void TypedArchiver::encodeLongLong(int64_t value) {
    if (collecting_) return;
    impl_->sharedString("q");
    impl_->sink.integer(value);
}

void TypedArchiver::encodeFloat(float value) {
    if (collecting_) return;
    impl_->sharedString("f");
    impl_->sink.real(value);
}

void TypedArchiver::encodeDouble(double value) {
    if (collecting_) return;
    impl_->sharedString("d");
    impl_->sink.real(value);
}

void TypedArchiver::encodeBytes(std::string_view bytes) {
    if (collecting_) return;
    impl_->sharedString("+");
    impl_->sink.lengthAndBytes(bytes);
}

void TypedArchiver::encodeCString(const std::string* text) {
    if (collecting_) return;
    impl_->sharedString("*");
    impl_->cString(text);
}

void TypedArchiver::encodePoint(float x, float y) {
    if (collecting_) return;
    // One type string covers the whole structure; the fields follow bare, in the order it lists
    // them.
    impl_->sharedString("{_NSPoint=ff}");
    impl_->sink.real(x);
    impl_->sink.real(y);
}

void TypedArchiver::encodeSize(float w, float h) {
    if (collecting_) return;
    impl_->sharedString("{_NSSize=ff}");
    impl_->sink.real(w);
    impl_->sink.real(h);
}

void TypedArchiver::encodeRect(float x, float y, float w, float h) {
    if (collecting_) return;
    impl_->sharedString("{_NSRect={_NSPoint=ff}{_NSSize=ff}}");
    // Nested structures add no bytes of their own, so a rectangle is just four reals in a row.
    for (float f : {x, y, w, h}) impl_->sink.real(f);
}

void TypedArchiver::encodeDoubleArray(std::span<const double> values) {
    if (collecting_) return;
    // The count is part of the type, so three values use "[3d]" and each different length adds
    // another shared string.
    impl_->sharedString("[" + std::to_string(values.size()) + "d]");
    for (double d : values) impl_->sink.real(d);
}

void TypedArchiver::encodeDataObject(std::span<const uint8_t> bytes) {
    if (collecting_) return;
    impl_->sharedString("i");
    impl_->sink.integer(static_cast<int64_t>(bytes.size()));
    char type[24];
    type[0] = '[';
    char* e = std::to_chars(type + 1, type + sizeof type - 2, bytes.size()).ptr;
    *e++ = 'c';
    *e++ = ']';
    impl_->sharedString(std::string_view(type, static_cast<size_t>(e - type)));
    if (leftOutAt_ == SIZE_MAX && bytes.data() == leftOut_.data() && bytes.size() == leftOut_.size() &&
        !bytes.empty()) {
        leftOutAt_ = out_.size();
        return;
    }
    impl_->sink.raw(bytes.data(), bytes.size());
}

std::vector<uint8_t> TypedArchiver::archiveAround(std::vector<uint8_t>&& bytes) {
    if (leftOutAt_ == SIZE_MAX || bytes.size() != leftOut_.size())
        throw std::logic_error("archiveAround without the data object it left out");
    const auto at = static_cast<std::ptrdiff_t>(leftOutAt_);
    // Moved along in place when there is room behind them (a grown buffer has some).
    bytes.reserve(bytes.size() + out_.size());
    bytes.insert(bytes.begin(), out_.begin(), out_.begin() + at);
    bytes.insert(bytes.end(), out_.begin() + at, out_.end());
    return std::move(bytes);
}

void TypedArchiver::encodeValues(std::string_view types, std::span<const TypedValue> values) {
    std::vector<std::string_view> elements;
    // Both checks come before the type string is written, so a bad type or count adds nothing to
    // the stream. A value of the wrong kind is found only later, after part of the group is out.
    if (types.empty() || !ts::splitTypes(types, elements))
        throw std::invalid_argument("malformed type string \"" + std::string(types) + "\"");
    if (elements.size() != values.size())
        throw std::invalid_argument("type string \"" + std::string(types) + "\" has " + std::to_string(elements.size()) +
                                    " values, " + std::to_string(values.size()) + " given");
    if (!collecting_) impl_->sharedString(types);
    // Runs in both passes, because objects among the values have to be collected too. For "i@" the
    // writing pass puts the integer and then the object after the single type string.
    for (size_t i = 0; i < values.size(); ++i) impl_->value(elements[i], values[i], *this);
}

void TypedArchiver::beginNewObject(const Class& cls) {
    impl_->roomFor(cls);
    if (collecting_) return;
    // As object() writes one met for the first time.
    impl_->sharedString("@");
    ++impl_->nextLabel;
    impl_->sink.tag(ts::kNew);
    impl_->classChain(&cls);
}

void TypedArchiver::endNewObject() {
    if (!collecting_) impl_->sink.tag(ts::kEndOfObject);
}

void TypedArchiver::encodeNewString(std::string_view utf8) {
    if (collecting_) return;
    encodeNewObject(String::staticClass(), [&] { encodeBytes(utf8); });
}

// Call this before the class is first written: its name goes out once, and later uses are only
// references. A second call for the same name replaces the first.
void TypedArchiver::encodeClassName(std::string_view trueName, std::string_view inArchiveName) {
    impl_->classNames[std::string(trueName)] = std::string(inArchiveName);
}

}  // namespace vx
