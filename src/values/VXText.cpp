/*
 * Holds a plain string with an optional styled version, and reads and writes the plain one in
 * archives. The setters compare first, then store copies, so later changes to the caller's object
 * don't reach the text. Changing the plain value drops the styled one, and the decoding methods do
 * the same through setValueRead. A missing string is kept as null and read as empty text by text()
 * and value().
 */
#include "values/VXText.h"

#include "core/UndoRecorder.h"
#include "platform/AttributedString.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS(VXText, Quelcom, 0)

namespace {

// text() answers a reference, so the empty case needs a string that outlives the call.
const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

// A null string and an empty one compare equal, so setValue treats replacing one by the other as
// no change.
bool sameText(const String* a, const String* b) {
    const std::string& ta = a ? a->utf8() : emptyText();
    const std::string& tb = b ? b->utf8() : emptyText();
    return ta == tb;
}

// The first `n` characters (code points) of a text; a pair of UTF-16 surrogates is one character.
std::string firstCharacters(const std::string& utf8, size_t n) {
    std::u16string units = utf8ToUtf16(utf8);
    size_t i = 0;
    for (size_t c = 0; c < n && i < units.size(); ++c) {
        // A high surrogate counts together with the low one after it: D83D DE00 is one character
        // and advances i by 2. An unpaired unit counts as one.
        const bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() &&
                          units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        i += pair ? 2 : 1;
    }
    return utf16ToUtf8(std::u16string_view(units).substr(0, i));
}

}  // namespace

VXText::VXText() = default;
VXText::~VXText() = default;

Ref<VXText> VXText::withString(std::string text) {
    Ref<VXText> t = make<VXText>();
    t->value_ = str(std::move(text));
    return t;
}

Ref<String> VXText::value() const { return value_ ? value_ : str(""); }

const std::string& VXText::text() const noexcept { return value_ ? value_->utf8() : emptyText(); }

void VXText::setValue(String* value) {
    // Equal text returns before anything is dropped, so the styled version survives.
    if (sameText(value, value_.get())) return;
    value_ = value ? Ref<String>(as<String>(value->copy().get())) : nullptr;
    attributedValue_ = nullptr;
}

void VXText::setValue(std::string text) {
    Ref<String> s = str(std::move(text));
    setValue(s.get());
}

void VXText::setAttributedValue(AttributedString* value) {
    // None passed while there is no styled version also ends here and keeps the plain value; none
    // passed over a styled version clears both.
    if (value == attributedValue_.get()) return;
    if (value && attributedValue_ && value->isEqual(*attributedValue_)) return;
    if (!value) {
        attributedValue_ = nullptr;
        value_ = nullptr;
        return;
    }
    attributedValue_ = Ref<AttributedString>(as<AttributedString>(value->copy().get()));
    value_ = str(value->text());
}

void VXText::commitValueChangedFrom(String* from, String* to) {
    Ref<VXText> self(this);
    Ref<String> f(from), t(to);
    // The closure owns the text and both strings, so they live as long as the undo entry. It calls
    // this method with the strings swapped, which records the opposite change in turn.
    recordUndo(undoRecorder(), this, "commitValueChangedFrom:to:", to,
               [self, f, t] { self->commitValueChangedFrom(t.get(), f.get()); });
    setValue(to);
}

Ref<VXText> VXText::readFromData(Object* object) {
    if (auto* t = as<VXText>(object)) return Ref<VXText>(t);
    if (auto* s = as<String>(object)) return withString(s->utf8());
    return nullptr;
}

Ref<Object> VXText::copy() const {
    Ref<VXText> t = make<VXText>();
    t->value_ = value_;  // strings of a text are immutable copies: sharing them is a copy
    t->attributedValue_ = attributedValue_;
    t->copyPropertiesFrom(*this);
    return t;
}

Ref<Quelcom> VXText::deepCopy() const {
    Ref<VXText> t = make<VXText>();
    // Builds a new string from the characters, where copy() shares the existing one.
    if (value_) t->value_ = str(value_->utf8());
    t->copyPropertiesFrom(*this);
    return t;
}

std::string VXText::tagDescription() const {
    const std::string& t = text();
    // Twenty characters are returned whole; 21 become 19 plus the ellipsis, 20 in all.
    if (codePointCount(t) < 21) return t;
    return firstCharacters(t, 19) + "\u2026";
}

void VXText::encodeWithCoder(TypedArchiver& coder) const {
    Quelcom::encodeWithCoder(coder);
    coder.encodeObject(value_.get());
}

void VXText::initWithCoder(TypedUnarchiver& coder) {
    Quelcom::initWithCoder(coder);
    readValue(coder);
}

void VXText::encodeExplicitlyWithCoder(TypedArchiver& coder) const { coder.encodeObject(value_.get()); }

void VXText::decodeExplicitlyWithCoder(TypedUnarchiver& coder) { readValue(coder); }

bool VXText::decodeExplicitlyOrProperties(TypedUnarchiver& coder, Object*& properties) {
    // With the value in the frame: value, property dictionary, then the "c" of the frame; without
    // it: property dictionary, then the "c". A dictionary is never a text's value, and after a
    // missing object the next group's type tells which one it was.
    Object* o = coder.decodeObjectLink();
    // After a null object, a following "@" group means the null was the value and the dictionary
    // is still to come, so the answer is false. Another type, or none, means the null was the
    // dictionary: the answer is true with properties null.
    const bool wasProperties = o ? as<Dictionary>(o) != nullptr : coder.peekGroupType() != std::optional<std::string>("@");
    if (wasProperties) {
        properties = o;
        return true;
    }
    setValueRead(o);
    return false;
}

void VXText::initExplicitlyWithCoder(TypedUnarchiver& coder) { readValue(coder); }

void VXText::readValue(TypedUnarchiver& coder) { setValueRead(coder.decodeObject().get()); }

// Decoding can run on a text that already has content, so the styled version is cleared along with
// replacing the value.
void VXText::setValueRead(Object* o) {
    auto* s = as<String>(o);
    value_ = s ? Ref<String>(as<String>(s->copy().get())) : nullptr;
    attributedValue_ = nullptr;
}

}  // namespace vx
