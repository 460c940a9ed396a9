/*
 * Text is held as a string plus runs of attribute dictionaries whose lengths add up to its length
 * in UTF-16 units. Reads find their place by adding up run lengths from the front. Ranged edits
 * clamp the range, cut runs at its two ends, change what lies between and then join equal
 * neighbours. Runs and copies share dictionaries, so an edit gives a run another dictionary
 * instead of altering the one it has. Archiving numbers the distinct dictionaries, and decoding
 * rebuilds the runs from those numbers.
 */
#include "platform/AttributedString.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Class.h"
#include "platform/ElementDecoding.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "platform/ValueDescription.h"

namespace vx {

// Each entry is built on the first call of staticClass(), which calls the superclass's first, so a
// parent is registered before its subclass.
VX_DEFINE_CLASS_NAMED(AttributedString, "NSAttributedString", Object, 0)
VX_DEFINE_CLASS_NAMED(MutableAttributedString, "NSMutableAttributedString", AttributedString, 0)

namespace {

// Attribute dictionaries are held immutable, so that runs can share them safely.
Ref<Dictionary> frozen(const Ref<Dictionary>& d) {
    // Comparing, coalescing and editing dereference a run's attributes without a check, so none
    // has to become an empty dictionary here.
    if (!d) return make<Dictionary>();
    return Ref<Dictionary>(as<Dictionary>(d->copy().get()));
}

}  // namespace

// string_ must not be none, because length(), text() and string() dereference it unchecked.
AttributedString::AttributedString() : string_(make<String>()) {}

AttributedString::AttributedString(std::string utf8, Ref<Dictionary> attributes)
    : string_(make<String>(std::move(utf8))) {
    // Counted in UTF-16 units, not bytes: "é" is two bytes of UTF-8 but gives a run of 1. Empty
    // text gets no run, since a run of length 0 is not allowed.
    const size_t n = string_->utf16Length();
    if (n > 0) runs_.push_back(AttributeRun{static_cast<uint32_t>(n), frozen(attributes)});
}

AttributedString::AttributedString(Ref<String> string, std::vector<AttributeRun> runs)
    : string_(string ? std::move(string) : make<String>()) {
    // Empty runs are dropped, but neighbours with equal attributes stay separate; isEqual() does
    // not depend on where the cuts fall.
    for (auto& r : runs) {
        if (r.length == 0) continue;
        runs_.push_back(AttributeRun{r.length, frozen(r.attributes)});
    }
    checkRuns();
}

void AttributedString::checkRuns() const {
    size_t sum = 0;
    for (const auto& r : runs_) sum += r.length;
    if (sum != string_->utf16Length()) throw std::invalid_argument("attribute runs do not cover the string");
}

// With runs of 3 and 4, index 5 passes the first run and lands in the second, giving start 3 and
// length 4. Past the end the two outputs are left unwritten. The pointer is borrowed from the run,
// so an edit may end its life.
Dictionary* AttributedString::attributesAtIndex(size_t index, size_t* runStart, size_t* runLength) const {
    size_t start = 0;
    for (const auto& r : runs_) {
        if (index < start + r.length) {
            if (runStart) *runStart = start;
            if (runLength) *runLength = r.length;
            return r.attributes.get();
        }
        start += r.length;
    }
    return nullptr;
}

// Run lengths are UTF-16 units while the text is UTF-8, so both ends are converted to byte offsets
// before cutting. An index past the last run makes the ends equal and gives an empty string.
std::string AttributedString::runText(size_t runIndex) const {
    size_t start = 0;
    for (size_t i = 0; i < runIndex && i < runs_.size(); ++i) start += runs_[i].length;
    const size_t end = start + (runIndex < runs_.size() ? runs_[runIndex].length : 0);
    const std::string& t = string_->utf8();
    const size_t a = utf8OffsetOfUtf16Index(t, start), b = utf8OffsetOfUtf16Index(t, end);
    return t.substr(a, b - a);
}

void AttributedString::encodeWithCoder(TypedArchiver& coder) const {
    coder.encodeObject(string_.get());
    // A dictionary's number is its position here plus 1, which leaves 0 to mean "not found". The
    // bare pointers stay valid because runs_ holds the dictionaries throughout.
    std::vector<const Dictionary*> numbered;
    for (const auto& r : runs_) {
        size_t number = 0;
        // Identity is tried over the whole list before the costlier comparison by content. Runs
        // with attributes A, B, A are numbered 1, 2, 1, and only the first two are followed by a
        // dictionary.
        for (size_t i = 0; i < numbered.size() && !number; ++i)
            if (numbered[i] == r.attributes.get()) number = i + 1;
        for (size_t i = 0; i < numbered.size() && !number; ++i)
            if (numbered[i]->isEqual(*r.attributes)) number = i + 1;
        const bool isNew = number == 0;
        if (isNew) {
            numbered.push_back(r.attributes.get());
            number = numbered.size();
        }
        const TypedValue group[] = {TypedValue::integer(static_cast<int64_t>(number)), TypedValue::integer(r.length)};
        coder.encodeValues("iI", group);
        if (isNew) coder.encodeObject(r.attributes.get());
    }
}

void AttributedString::initWithCoder(TypedUnarchiver& coder) {
    size_t at = coder.offset();
    Ref<Object> s = coder.decodeObject();
    checkedElement(coder, s, at);
    if (!as<String>(s.get())) throw ArchiveError(at, "an attributed string without a string");
    string_ = Ref<String>(as<String>(s.get()));
    runs_.clear();
    std::vector<Ref<Dictionary>> numbered;
    const size_t total = string_->utf16Length();
    size_t covered = 0;
    // No run count is archived: reading stops once the lengths cover the string, so an empty
    // string reads no groups.
    while (covered < total) {
        at = coder.offset();
        const std::vector<TypedValue> group = coder.decodeValues("iI");
        if (group.size() != 2) throw ArchiveError(at, "an attribute run needs a number and a length");
        const int64_t number = group[0].asInt();
        const auto length = static_cast<uint32_t>(group[1].asInt());
        // A zero length would never advance the loop. With 10 units in all and 7 covered, a length
        // of 4 is refused because only 3 remain.
        if (length == 0 || length > total - covered)
            throw ArchiveError(at, "an attribute run of " + std::to_string(length) + " units where " +
                                       std::to_string(total - covered) + " remain");
        Ref<Dictionary> attributes;
        // With two dictionaries known, 3 introduces a new one that follows at once, 1 and 2 refer
        // back, and 0 or 4 is an error.
        if (number == static_cast<int64_t>(numbered.size()) + 1) {
            const size_t dictAt = coder.offset();
            Ref<Object> d = coder.decodeObject();
            checkedElement(coder, d, dictAt);
            if (!as<Dictionary>(d.get())) throw ArchiveError(dictAt, "attributes that are not a dictionary");
            attributes = Ref<Dictionary>(as<Dictionary>(d.get()));
            numbered.push_back(attributes);
        } else if (number >= 1 && number <= static_cast<int64_t>(numbered.size())) {
            attributes = numbered[static_cast<size_t>(number - 1)];
        } else {
            throw ArchiveError(at, "attribute dictionary number " + std::to_string(number) + " out of order");
        }
        runs_.push_back(AttributeRun{length, std::move(attributes)});
        covered += length;
    }
}

bool AttributedString::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* a = as<AttributedString>(&other);
    if (!a || !a->string_->isEqual(*string_)) return false;
    // Walks both run lists together, each time consuming the shorter remainder. One run of 5
    // against runs of 2 and 3 takes steps of 2 and 3, comparing attributes at each. Equal strings
    // have equal lengths, so both lists run out together.
    size_t i = 0, j = 0;
    uint32_t leftA = runs_.empty() ? 0 : runs_[0].length, leftB = a->runs_.empty() ? 0 : a->runs_[0].length;
    while (i < runs_.size() && j < a->runs_.size()) {
        if (!runs_[i].attributes->isEqual(*a->runs_[j].attributes)) return false;
        const uint32_t step = std::min(leftA, leftB);
        leftA -= step;
        leftB -= step;
        if (leftA == 0 && ++i < runs_.size()) leftA = runs_[i].length;
        if (leftB == 0 && ++j < a->runs_.size()) leftB = a->runs_[j].length;
    }
    return i == runs_.size() && j == a->runs_.size();
}

std::string AttributedString::description() const {
    if (runs_.empty()) return string_->utf8();
    std::string out;
    for (size_t i = 0; i < runs_.size(); ++i) out += runText(i) + describeIndented(runs_[i].attributes.get(), 0);
    return out;
}

Ref<Object> AttributedString::copy() const {
    // Sharing the receiver is right only for the immutable class itself; a mutable receiver could
    // change later, so it gets a separate object.
    if (isMemberOf(AttributedString::staticClass())) return Ref<Object>(const_cast<AttributedString*>(this));
    auto a = make<AttributedString>();
    a->string_ = make<String>(string_->utf8());
    a->runs_ = runs_;
    return a;
}

Ref<MutableAttributedString> AttributedString::mutableCopy() const {
    auto a = make<MutableAttributedString>();
    a->string_ = make<MutableString>(string_->utf8());
    a->runs_ = runs_;
    return a;
}

// ---- MutableAttributedString

MutableAttributedString::MutableAttributedString() { string_ = make<MutableString>(); }

MutableAttributedString::MutableAttributedString(std::string utf8, Ref<Dictionary> attributes)
    : AttributedString(std::move(utf8), std::move(attributes)) {
    // The base constructor made an immutable String; swapping it for the same text leaves the run
    // lengths valid.
    string_ = make<MutableString>(string_->utf8());
}

// With runs of 3 and 4, cutting at 5 gives 3, 2, 2 and answers 2. An existing boundary is answered
// without a cut, so no empty run arises, and the end of the text answers the run count.
size_t MutableAttributedString::splitAt(size_t at) {
    size_t start = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (at == start) return i;
        const uint32_t len = runs_[i].length;
        if (at < start + len) {
            const auto head = static_cast<uint32_t>(at - start);
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         AttributeRun{len - head, runs_[i].attributes});
            // Indexed afresh, as the insertion may have moved the storage.
            runs_[i].length = head;
            return i + 1;
        }
        start += len;
    }
    return runs_.size();
}

// Runs of 3 and 2 with equal attributes followed by a different run of 4 become 5 and 4. The
// pointer test spares comparing contents when the dictionary is shared.
void MutableAttributedString::coalesce() {
    std::vector<AttributeRun> out;
    for (auto& r : runs_) {
        if (r.length == 0) continue;
        if (!out.empty() && (out.back().attributes == r.attributes || out.back().attributes->isEqual(*r.attributes)))
            out.back().length += r.length;
        else
            out.push_back(std::move(r));
    }
    runs_ = std::move(out);
}

template <class F>
void MutableAttributedString::editAttributes(size_t start, size_t length, F&& edit) {
    const size_t total = this->length();
    // start is clamped first so that total - start cannot wrap below zero.
    start = std::min(start, total);
    length = std::min(length, total - start);
    if (length == 0) return;
    // The lower end is cut first: the second cut only inserts after it, so first stays valid. For
    // range 2 to 5 in a single run of 10, the runs become 2, 3, 5 with first 1 and last 2.
    const size_t first = splitAt(start);
    const size_t last = splitAt(start + length);
    for (size_t k = first; k < last; ++k) runs_[k].attributes = frozen(edit(runs_[k].attributes));
    coalesce();
}

void MutableAttributedString::setAttributes(Ref<Dictionary> attributes, size_t start, size_t length) {
    editAttributes(start, length, [&](const Ref<Dictionary>&) { return attributes; });
}

void MutableAttributedString::addAttribute(std::string_view name, Ref<Object> value, size_t start, size_t length) {
    // Checked before any run is touched, so it throws even when the clamped range is empty.
    if (!value) throw std::invalid_argument("an attribute cannot be none");
    editAttributes(start, length, [&](const Ref<Dictionary>& d) {
        // Works on a copy because runs outside the range, or other strings, may share this
        // dictionary.
        Ref<MutableDictionary> m = d->mutableCopy();
        m->setObject(value, name);
        return Ref<Dictionary>(m);
    });
}

void MutableAttributedString::removeAttribute(std::string_view name, size_t start, size_t length) {
    editAttributes(start, length, [&](const Ref<Dictionary>& d) {
        Ref<MutableDictionary> m = d->mutableCopy();
        m->removeObjectForKey(name);
        return Ref<Dictionary>(m);
    });
}

void MutableAttributedString::replaceCharacters(size_t start, size_t length, std::string_view utf8) {
    const size_t total = this->length();
    start = std::min(start, total);
    length = std::min(length, total - start);
    // Held by a Ref because erasing the replaced runs may drop the last other hold on the
    // dictionary.
    Ref<Dictionary> attributes;
    if (length > 0) attributes = attributesAtIndex(start);
    else if (start > 0) attributes = attributesAtIndex(start - 1);
    else if (total > 0) attributes = attributesAtIndex(0);
    else attributes = make<Dictionary>();

    std::u16string units = string_->utf16();
    const std::u16string inserted = utf8ToUtf16(utf8);
    units.replace(start, length, inserted);

    // Text and runs must change by the same amount: inserting 2 units at 4 in a run of 10 gives 4,
    // 2, 6, matching the new length of 12. coalesce() then joins them back into one run.
    const size_t first = splitAt(start);
    const size_t last = splitAt(start + length);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first), runs_.begin() + static_cast<std::ptrdiff_t>(last));
    if (!inserted.empty())
        runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                     AttributeRun{static_cast<uint32_t>(inserted.size()), attributes});
    string_ = make<MutableString>(utf16ToUtf8(units));
    coalesce();
}

void MutableAttributedString::appendString(std::string_view utf8, Ref<Dictionary> attributes) {
    const std::u16string added = utf8ToUtf16(utf8);
    // Adding nothing must not append a run of length 0.
    if (added.empty()) return;
    // Joined as UTF-16: malformed bytes at the seam cannot merge and change the unit count.
    string_ = make<MutableString>(utf16ToUtf8(string_->utf16() + added));
    runs_.push_back(AttributeRun{static_cast<uint32_t>(added.size()), frozen(attributes)});
    coalesce();
}

void MutableAttributedString::appendAttributedString(const AttributedString& other) {
    // Copy first: `other` may be this string.
    const std::u16string added = other.string().utf16();
    // Inserting a vector's own range into itself is not allowed, so the runs are copied too; their
    // dictionaries stay shared.
    const std::vector<AttributeRun> runs = other.runs();
    string_ = make<MutableString>(utf16ToUtf8(string_->utf16() + added));
    runs_.insert(runs_.end(), runs.begin(), runs.end());
    coalesce();
}

}  // namespace vx
