/*
 * Holds an ordered dictionary as two parallel lists and derives from them a lookup dictionary,
 * which count and valueForKey read. The lists in myDic_ are the source and reducedDic_ is only a
 * cache, so code that edits the lists must call recacheReducedDic or lookups keep the old pairs.
 * Copies come in two depths: copy shares the values, deepCopy duplicates them recursively. Reading
 * picks a format by version, checks it in full and only then replaces the node's lists.
 */
#include "values/Data.h"

#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Numbers.h"
#include "platform/String.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(Data, Quelcom, 2)

namespace {

// Builds the two-entry form that keysOf and valuesOf take apart. Lengths are not checked here, so
// callers pass lists that already match.
Ref<MutableDictionary> twoListDictionary(Ref<Object> keys, Ref<Object> values) {
    auto d = make<MutableDictionary>();
    d->setObject(std::move(values), "Values");
    d->setObject(std::move(keys), "Keys");
    return d;
}

}  // namespace

Data::Data() = default;
Data::~Data() = default;

// The pointer returned is borrowed: the dictionary, or another owner of the list, must outlive its
// use.
Array* Data::keysOf(const Dictionary* dictionary) noexcept {
    return dictionary ? as<Array>(dictionary->objectForKey("Keys")) : nullptr;
}

Array* Data::valuesOf(const Dictionary* dictionary) noexcept {
    return dictionary ? as<Array>(dictionary->objectForKey("Values")) : nullptr;
}

Ref<Data> Data::dataWithDictionary(const Dictionary& dictionary) {
    Ref<Data> d = make<Data>();
    Ref<MutableDictionary> dic = dictionary.mutableCopy();
    // Lists are copied too, so that a copy held downstream does not follow later edits.
    if (Array* keys = keysOf(&dictionary)) dic->setObject(keys->mutableCopy(), "Keys");
    if (Array* values = valuesOf(&dictionary)) dic->setObject(values->mutableCopy(), "Values");
    d->myDic_ = std::move(dic);
    d->recacheReducedDic();
    return d;
}

// A Data comes back as the same object, so edits to the answer reach the argument; from a
// dictionary the lists are new and such edits stay apart.
Ref<Data> Data::readFromData(Object* object) {
    if (auto* d = as<Data>(object)) return Ref<Data>(d);
    if (auto* dic = as<Dictionary>(object)) return dataWithDictionary(*dic);
    return nullptr;
}

MutableDictionary* Data::myDic() {
    // The lookup is not built here; until the first recache count answers 0 and valueForKey none,
    // which agrees with two empty lists.
    if (!myDic_) myDic_ = twoListDictionary(make<MutableArray>(), make<MutableArray>());
    return myDic_.get();
}

const Dictionary* Data::reducedDic() const noexcept { return reducedDic_.get(); }

// Builds a fresh dictionary and swaps it in at the end, so a pointer obtained earlier from
// reducedDic() may no longer be valid afterwards. When either list is missing the lookup becomes
// empty rather than absent.
void Data::recacheReducedDic() {
    auto reduced = make<MutableDictionary>();
    Array* keys = keysOf(myDic_.get());
    Array* values = valuesOf(myDic_.get());
    if (keys && values) {
        // A dictionary handed over from outside may have lists of unequal length: the pairs
        // that exist are kept.
        const size_t n = std::min(keys->count(), values->count());
        for (size_t i = 0; i < n; ++i) reduced->setObject(values->objects()[i], keys->objects()[i].get());
    }
    reducedDic_ = std::move(reduced);
}

Object* Data::valueForKey(std::string_view key) const {
    return reducedDic_ ? reducedDic_->objectForKey(key) : nullptr;
}

size_t Data::count() const noexcept { return reducedDic_ ? reducedDic_->count() : 0; }

void Data::setData(Data& other) {
    // myDic() creates the dictionary if other has none, so both nodes end up on one object. Each
    // keeps its own lookup, though: after an edit through one node, the other needs its own
    // recacheReducedDic.
    myDic_ = Ref<MutableDictionary>(other.myDic());
    recacheReducedDic();
}

Ref<Object> Data::copy() const {
    Ref<Data> d = myDic_ ? dataWithDictionary(*myDic_) : make<Data>();
    if (!d->reducedDic_) d->recacheReducedDic();
    d->copyPropertiesFrom(*this);
    return d;
}

Ref<MutableArray> Data::deepCopyValuesRecursivelyOf(const Dictionary& dictionary) {
    struct Copier {
        int depth = 0;
        Ref<MutableArray> values(const Dictionary& d) {
            auto out = make<MutableArray>();
            Array* keys = keysOf(&d);
            Array* vals = valuesOf(&d);
            // The key count sets the length, so that the new list pairs with the keys by position.
            const size_t n = keys ? keys->count() : 0;
            for (size_t i = 0; i < n; ++i) out->addObject(one(vals ? vals->objertAtIndex(i) : nullptr));
            return out;
        }
        Ref<Object> one(Object* v) {
            if (auto* node = as<Quelcom>(v)) return node->deepCopy();
            if (auto* s = as<String>(v)) return s->copy();
            if (auto* nested = as<Dictionary>(v); nested && depth < kMaxNesting) {
                // The depth is restored after each nested dictionary, so it measures nesting and
                // not how many dictionaries were met; siblings do not use up the limit. Beyond 64
                // levels a dictionary becomes "?".
                ++depth;
                Ref<MutableArray> inner = values(*nested);
                --depth;
                Array* keys = keysOf(nested);
                return twoListDictionary(keys ? keys->copy() : make<Array>(), inner);
            }
            return str("?");
        }
    };
    return Copier{}.values(dictionary);
}

Ref<Quelcom> Data::deepCopy() const {
    Ref<Data> d = make<Data>();
    if (!myDic_) {
        // myDic_ stays unset, as in the receiver, but the lookup is built so that reducedDic() is
        // not null.
        d->recacheReducedDic();
        return d;
    }
    auto keys = make<MutableArray>();
    if (Array* k = keysOf(myDic_.get()))
        for (const Ref<Object>& key : *k) keys->addObject(key->copy());
    d->myDic_ = twoListDictionary(keys, deepCopyValuesRecursivelyOf(*myDic_));
    d->recacheReducedDic();
    return d;
}

std::string Data::tagDescription() const { return formatC("%d first level elements", int(count())); }

std::vector<uint8_t> Data::dataRepresentation() const {
    // A node without a dictionary is written as two empty lists, a form the reader accepts.
    Ref<DataBlock> block = myDic_ ? dataRepresentationOfDic(*myDic_, "Data-2")
                                  : dataRepresentationOfDic(MutableDictionary{}, "Data-2");
    return block->vector();
}

void Data::initExplicitlyWithCoder(TypedUnarchiver& coder) {
    // For version 0 nothing is decoded, dic stays null and the present lists survive; only the
    // lookup is rebuilt.
    const int32_t version = resolveVersion(coder);
    Ref<MutableDictionary> dic;
    if (version == 1) {
        // This reference must stay in scope until the lists are copied, since keys and values
        // point into the decoded dictionary.
        Ref<Object> read = coder.decodeObject();
        auto* d = as<Dictionary>(read.get());
        Array* keys = keysOf(d);
        Array* values = valuesOf(d);
        bool ok = keys && values && keys->count() == values->count();
        for (size_t i = 0; ok && i < keys->count(); ++i) ok = as<String>(keys->objects()[i].get()) != nullptr;
        if (!ok) {
            vx::log("Data representation refused: not a dictionary of keys and values");
            myDic_ = nullptr;
            recacheReducedDic();
            throw ArchiveError(coder.offset(), "malformed Data dictionary");
        }
        dic = twoListDictionary(keys->mutableCopy(), values->mutableCopy());
    } else if (version >= 2) {
        dic = readDictionary(coder);
        // readDictionary has already logged the reason, so unlike the version 1 branch this one
        // adds no line of its own.
        if (!dic) {
            myDic_ = nullptr;
            recacheReducedDic();
            throw ArchiveError(coder.offset(), "malformed Data dictionary");
        }
    }
    if (dic) myDic_ = std::move(dic);
    recacheReducedDic();
}

}  // namespace vx
