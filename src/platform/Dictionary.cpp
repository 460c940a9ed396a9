/*
 * Keeps entries in an insertion-ordered map that is searched by a key's hash and then by equality.
 * Reading from an archive and building from ready entries go through put(), which stores keys as
 * given, while setObject() copies a key when it adds an entry. Lookup by text finds string keys
 * without building a string object. Copies of a dictionary get their own map but share the key and
 * value objects.
 */
#include "platform/Dictionary.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/ElementDecoding.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "platform/ValueDescription.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(Dictionary, "NSDictionary", Object, 0)
VX_DEFINE_CLASS_NAMED(MutableDictionary, "NSMutableDictionary", Dictionary, 0)

Dictionary::Dictionary(std::initializer_list<std::pair<Ref<Object>, Ref<Object>>> entries) {
    for (const auto& [k, v] : entries) {
        if (!k || !v) throw std::invalid_argument("a dictionary cannot hold none");
        // put() keeps the key it is handed, so the copy is made here.
        put(k->copy(), v);
    }
}

// Unlike the initializer-list constructor, this neither copies keys nor checks for none. Callers
// must pass real keys, since put() calls hash() on each.
Ref<Dictionary> Dictionary::madeOfEntries(bool mutableForm, std::vector<std::pair<Ref<Object>, Ref<Object>>> entries) {
    Ref<Dictionary> d = mutableForm ? Ref<Dictionary>(make<MutableDictionary>()) : make<Dictionary>();
    for (auto& [k, v] : entries) d->put(std::move(k), std::move(v));
    return d;
}

// One hash serves both the search and the append. When an equal key exists, only its value changes
// and the key passed in is dropped: putting a=1, b=2, a=3 leaves a=3, b=2, in that order.
void Dictionary::put(Ref<Object> key, Ref<Object> value) {
    const size_t h = key->hash();
    const size_t i = map_.find(*key, h);
    if (i != map_.npos) map_.valueAt(i) = std::move(value);
    else map_.append(std::move(key), std::move(value), h);
}

// Works only while String::hashOf gives the same number as hash() on a string key of that text.
// The class test turns away keys of other classes that share the hash.
size_t Dictionary::findString(std::string_view text) const {
    return map_.find(String::hashOf(text), [&](const Object& k) {
        const auto* s = as<String>(&k);
        return s && s->utf8() == text;
    });
}

Object* Dictionary::objectForKey(const Object* key) const {
    if (!key) return nullptr;
    const size_t i = map_.find(*key);
    return i == map_.npos ? nullptr : map_[i].value.get();
}

Object* Dictionary::objectForKey(std::string_view stringKey) const {
    const size_t i = findString(stringKey);
    return i == map_.npos ? nullptr : map_[i].value.get();
}

Ref<Array> Dictionary::allKeys() const {
    std::vector<Ref<Object>> keys;
    keys.reserve(map_.size());
    for (const auto& e : map_.entries()) keys.push_back(e.key);
    return make<Array>(std::move(keys));
}

Ref<Array> Dictionary::allValues() const {
    std::vector<Ref<Object>> values;
    values.reserve(map_.size());
    for (const auto& e : map_.entries()) values.push_back(e.value);
    return make<Array>(std::move(values));
}

void Dictionary::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeInt(static_cast<int32_t>(map_.size()));
    for (const auto& e : map_.entries()) {
        coder.encodeObject(e.key.get());
        coder.encodeObject(e.value.get());
    }
}

void Dictionary::initWithCoder(TypedUnarchiver& coder) {
    // Kept so that the check can name where the count began. With 4 bytes as the least per entry,
    // a count of 10 needs at least 40 bytes to remain.
    size_t at = coder.offset();
    // Two "@" groups per entry, two bytes each at least.
    const size_t n = checkedElementCount(coder, coder.decodeInt(), 4, at);
    map_.clear();
    // The count was checked against the bytes that remain, so the room it asks for is bounded by
    // the data; the cap keeps a count that the data cannot actually fill from costing much.
    map_.reserve(std::min<size_t>(n, 4096));
    // Each offset is taken before its object is read, so a refused key or value is reported at its
    // own start. Equal keys in the archive fall into one entry, so count() can end up below n.
    for (size_t i = 0; i < n; ++i) {
        at = coder.offset();
        Ref<Object> key = coder.decodeObject();
        checkedElement(coder, key, at);
        at = coder.offset();
        Ref<Object> value = coder.decodeObject();
        checkedElement(coder, value, at);
        // Keys stay the objects read (not copies), so that references to them elsewhere in the
        // archive still point at the same object when it is written back.
        put(std::move(key), std::move(value));
    }
}

bool Dictionary::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* d = as<Dictionary>(&other);
    // Keys are unique within a map, so with equal counts it is enough to look up this side's keys
    // in the other. Order plays no part: a=1, b=2 equals b=2, a=1.
    if (!d || d->count() != count()) return false;
    for (const auto& e : map_.entries())
        if (!vx::isEqual(e.value.get(), d->objectForKey(e.key.get()))) return false;
    return true;
}

std::string Dictionary::description() const { return describeIndented(this, 0); }

Ref<Object> Dictionary::copy() const {
    // Only an exact Dictionary may hand itself out, as its contents are not expected to change. A
    // mutable one gets a new map, so later edits to it do not reach the copy.
    if (isMemberOf(Dictionary::staticClass())) return Ref<Object>(const_cast<Dictionary*>(this));
    auto d = make<Dictionary>();
    d->map_ = map_;
    return d;
}

Ref<MutableDictionary> Dictionary::mutableCopy() const {
    auto d = make<MutableDictionary>();
    d->map_ = map_;
    return d;
}

void MutableDictionary::setObject(Ref<Object> value, const Object* key) {
    if (!value || !key) throw std::invalid_argument("a dictionary cannot hold none");
    // The key is hashed before any copy, and is copied only when it turns out to be new.
    const size_t h = key->hash();
    const size_t i = map_.find(*key, h);
    if (i != map_.npos) map_.valueAt(i) = std::move(value);
    else map_.append(key->copy(), std::move(value), h);
}

void MutableDictionary::setObject(Ref<Object> value, std::string_view stringKey) {
    if (!value) throw std::invalid_argument("a dictionary cannot hold none");
    // The same hash is stored with the new string key below, so later searches by text or by
    // string object both find the entry.
    const size_t h = String::hashOf(stringKey);
    const size_t i = map_.find(h, [&](const Object& k) {
        const auto* s = as<String>(&k);
        return s && s->utf8() == stringKey;
    });
    if (i != map_.npos) map_.valueAt(i) = std::move(value);
    else map_.append(make<String>(std::string(stringKey)), std::move(value), h);
}

void MutableDictionary::removeObjectForKey(const Object* key) {
    if (!key) return;
    const size_t i = map_.find(*key);
    if (i != map_.npos) map_.erase(i);
}

void MutableDictionary::removeObjectForKey(std::string_view stringKey) {
    const size_t i = findString(stringKey);
    if (i != map_.npos) map_.erase(i);
}

void MutableDictionary::addEntriesFromDictionary(const Dictionary& other) {
    if (&other == this) return;
    // Going through setObject() copies keys that are new here; keys already present keep their
    // place and take the other's value.
    for (const auto& e : other.entries()) setObject(e.value, e.key.get());
}

void MutableDictionary::setDictionary(const Dictionary& other) {
    // Needed because the map is emptied before the other's entries are read: given itself, the
    // dictionary would lose everything.
    if (&other == this) return;
    map_ = OrderedObjectMap<Ref<Object>>();
    // Here the key objects are shared with the other dictionary, not copied.
    for (const auto& e : other.entries()) put(e.key, e.value);
}

}  // namespace vx
