/*
 * Implements the insertion-ordered set family on one shared map of member to count. Adding looks a
 * member up with find before appending, so that one equal to a member already held gets no second
 * entry. Plain and mutable sets add members with a count of 1, while the counted form overrides
 * adding, removing, archiving and copying to keep real counts. Lookups dereference the member, so
 * adding none throws, while queries and removals treat none as absent.
 */
#include "platform/Set.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/ElementDecoding.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "platform/ValueDescription.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(Set, "NSSet", Object, 0)
VX_DEFINE_CLASS_NAMED(MutableSet, "NSMutableSet", Set, 0)
// The platform's layout of counted sets is not documented anywhere we could check; the chain and
// the groups (see CountedSet::encodeWithCoder) are a guess that keeps our own files round-trip.
VX_DEFINE_CLASS_NAMED(CountedSet, "NSCountedSet", MutableSet, 0)

namespace {
void requireObject(const Object* o) {
    if (!o) throw std::invalid_argument("a set cannot hold none");
}
}  // namespace

Set::Set(std::initializer_list<Ref<Object>> members) {
    for (const auto& m : members) {
        requireObject(m.get());
        // The first of several equal members stays and later ones are dropped, so {a, b, a} holds
        // a and b in that order.
        if (map_.find(*m) == map_.npos) map_.append(m, 1);
    }
}

// Callers must have ruled out none, since the object is dereferenced at once. When an equal member
// is already held, that one stays in the map and the new object is let go.
void Set::addCounted(Ref<Object> object, uint32_t n) {
    const size_t i = map_.find(*object);
    if (i == map_.npos) {
        map_.append(std::move(object), n);
        return;
    }
    uint32_t& c = map_.valueAt(i);
    // Compares n with the space left instead of adding first, because the unsigned sum would wrap.
    // With c at 4294967290 and n at 10, 10 exceeds the remaining 5 and the count stops at
    // 4294967295.
    c = n > std::numeric_limits<uint32_t>::max() - c ? std::numeric_limits<uint32_t>::max() : c + n;
}

Object* Set::member(const Object* object) const {
    if (!object) return nullptr;
    const size_t i = map_.find(*object);
    return i == map_.npos ? nullptr : map_[i].key.get();
}

std::vector<Ref<Object>> Set::allObjects() const {
    std::vector<Ref<Object>> out;
    out.reserve(map_.size());
    for (const auto& e : map_.entries()) out.push_back(e.key);
    return out;
}

// An empty set is a subset of any set. Counts play no part: a counted set holding a twice is a
// subset of a plain set holding a.
bool Set::isSubsetOfSet(const Set& other) const {
    for (const auto& e : map_.entries())
        if (!other.containsObject(e.key.get())) return false;
    return true;
}

bool Set::intersectsSet(const Set& other) const {
    for (const auto& e : map_.entries())
        if (other.containsObject(e.key.get())) return true;
    return false;
}

void Set::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeUnsigned(static_cast<uint32_t>(map_.size()));
    for (const auto& e : map_.entries()) coder.encodeObject(e.key.get());
}

Ref<Set> Set::madeOfEntries(int form, std::vector<std::pair<Ref<Object>, uint32_t>> entries) {
    Ref<Set> s = form == 0 ? make<Set>() : form == 1 ? Ref<Set>(make<MutableSet>()) : Ref<Set>(make<CountedSet>());
    s->map_.reserve(entries.size());
    // Appends without a lookup, so the entries must already be distinct and hold no none. The
    // counts are stored as given.
    for (auto& [member, count] : entries) {
        // Taken before the append, whose first argument moves the member away.
        const size_t h = member->hash();
        s->map_.append(std::move(member), count, h);
    }
    return s;
}

void Set::initWithCoder(TypedUnarchiver& coder) {
    // Saved before the count is decoded, so that the check receives the offset where the count
    // began.
    size_t at = coder.offset();
    const size_t n = checkedElementCount(coder, coder.decodeUnsigned(), 2, at);
    map_.clear();
    // Bounded by the data (the count was checked against what remains) and capped.
    map_.reserve(std::min<size_t>(n, 4096));
    for (size_t i = 0; i < n; ++i) {
        at = coder.offset();
        Ref<Object> o = coder.decodeObject();
        checkedElement(coder, o, at);
        const size_t h = o->hash();
        // A member repeated in the archive is kept once, so the set may end up smaller than n. The
        // hash is computed once and serves both the lookup and the append.
        if (map_.find(*o, h) == map_.npos) map_.append(std::move(o), 1, h);
    }
}

bool Set::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* s = as<Set>(&other);
    // Members are distinct, so equal sizes plus finding all of this set's members in the other
    // proves both hold the same ones, whatever their order.
    if (!s || s->count() != count()) return false;
    // Counts matter when both sides are counted; a counted set holding a twice still equals a
    // plain set holding a.
    const bool counts = isKindOf<CountedSet>() && s->isKindOf<CountedSet>();
    for (const auto& e : map_.entries()) {
        const size_t j = s->map_.find(*e.key);
        if (j == s->map_.npos) return false;
        if (counts && s->map_[j].value != e.value) return false;
    }
    return true;
}

std::string Set::description() const { return describeIndented(this, 0); }

Ref<Object> Set::copy() const {
    // An exact class test: a mutable set is also a kind of Set, but returning it here would let
    // later changes show through the copy.
    if (isMemberOf(Set::staticClass())) return Ref<Object>(const_cast<Set*>(this));
    auto s = make<Set>();
    s->map_ = map_;
    // Plain sets keep a count of 1 per member, whatever counts madeOfEntries stored in the source.
    for (size_t i = 0; i < s->map_.size(); ++i) s->map_.valueAt(i) = 1;
    return s;
}

Ref<MutableSet> Set::mutableCopy() const {
    Ref<MutableSet> s = isKindOf<CountedSet>() ? Ref<MutableSet>(make<CountedSet>()) : make<MutableSet>();
    s->map_ = map_;
    return s;
}

void MutableSet::addObject(Ref<Object> object) {
    requireObject(object.get());
    if (map_.find(*object) == map_.npos) map_.append(std::move(object), 1);
}

void MutableSet::removeObject(const Object* object) {
    if (!object) return;
    const size_t i = map_.find(*object);
    if (i != map_.npos) map_.erase(i);
}

void MutableSet::unionSet(const Set& other) {
    // A counted set joined with itself would otherwise raise its own counts.
    if (&other == this) return;
    // The virtual addObject is called once per distinct member, so a counted receiver gains 1 for
    // it whatever its count in other.
    for (const auto& e : other.entries()) addObject(e.key);
}

void MutableSet::minusSet(const Set& other) {
    // The loop below would erase from the same entries it is walking, so this case is handled
    // apart.
    if (&other == this) {
        removeAllObjects();
        return;
    }
    for (const auto& e : other.entries()) {
        const size_t i = map_.find(*e.key);
        // Erases the whole entry, even when a counted receiver holds the member several times.
        if (i != map_.npos) map_.erase(i);
    }
}

void MutableSet::intersectSet(const Set& other) {
    if (&other == this) return;
    // Walks from the end so that an erase does not disturb the lower indexes still to be visited.
    for (size_t i = map_.size(); i-- > 0;)
        if (!other.containsObject(map_[i].key.get())) map_.erase(i);
}

CountedSet::CountedSet(std::initializer_list<Ref<Object>> members) {
    // Goes through addObject rather than the base constructor, which drops repeats: {a, b, a}
    // gives a count of 2 for a and 1 for b.
    for (const auto& m : members) addObject(m);
}

void CountedSet::addObject(Ref<Object> object) {
    requireObject(object.get());
    addCounted(std::move(object), 1);
}

void CountedSet::addObject(Ref<Object> object, uint32_t count) {
    // None is refused even when count is 0.
    requireObject(object.get());
    if (count > 0) addCounted(std::move(object), count);
}

void CountedSet::removeObject(const Object* object) {
    if (!object) return;
    const size_t i = map_.find(*object);
    if (i == map_.npos) return;
    // The entry must go at zero, because membership and count() look at entries and not at their
    // counts.
    if (--map_.valueAt(i) == 0) map_.erase(i);
}

uint32_t CountedSet::countForObject(const Object* object) const {
    if (!object) return 0;
    const size_t i = map_.find(*object);
    return i == map_.npos ? 0 : map_[i].value;
}

// Guessed layout (no platform file or reader documents it): "I" number of distinct members, then
// per member an "@" group with the member and an "I" group with its count.
void CountedSet::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeUnsigned(static_cast<uint32_t>(map_.size()));
    for (const auto& e : map_.entries()) {
        coder.encodeObject(e.key.get());
        coder.encodeUnsigned(e.value);
    }
}

void CountedSet::initWithCoder(TypedUnarchiver& coder) {
    size_t at = coder.offset();
    const size_t n = checkedElementCount(coder, coder.decodeUnsigned(), 4, at);
    map_.clear();
    map_.reserve(std::min<size_t>(n, 4096));
    for (size_t i = 0; i < n; ++i) {
        at = coder.offset();
        Ref<Object> o = coder.decodeObject();
        checkedElement(coder, o, at);
        // A count of 0 adds nothing, as adding the member zero times would.
        const uint32_t c = coder.decodeUnsigned();
        // The count is read before this test so that the decoder stays in step with the groups. A
        // repeated member adds up: a with 2 and later a with 3 gives 5.
        if (c > 0) addCounted(std::move(o), c);
    }
}

std::string CountedSet::description() const { return describeIndented(this, 0); }

Ref<Object> CountedSet::copy() const {
    auto s = make<CountedSet>();
    s->map_ = map_;
    return s;
}

}  // namespace vx
