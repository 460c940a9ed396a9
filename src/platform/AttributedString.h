#pragma once
// Strings with runs of attribute dictionaries. Run lengths count UTF-16 units, as the archive does.
// Archived as the string ("@"), then per run an "iI" group (dictionary number, run length) followed
// by the dictionary ("@") when its number is used for the first time (numbers 1, 2, 3... in order of
// first use; a repeated number writes nothing more). An empty string has no runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dictionary.h"
#include "platform/Object.h"
#include "platform/String.h"

namespace vx {

struct AttributeRun {
    uint32_t length = 0;       // UTF-16 units, never 0
    Ref<Dictionary> attributes;  // never none (an empty dictionary for plain text)
};

class MutableAttributedString;

class AttributedString : public Object {
    VX_OBJECT(AttributedString)
public:
    AttributedString();
    // The whole text in one run of `attributes` (none gives an empty dictionary).
    explicit AttributedString(std::string utf8, Ref<Dictionary> attributes = nullptr);
    // Runs must cover the string exactly; throws std::invalid_argument otherwise.
    AttributedString(Ref<String> string, std::vector<AttributeRun> runs);

    const String& string() const noexcept { return *string_; }
    const std::string& text() const noexcept { return string_->utf8(); }
    size_t length() const { return string_->utf16Length(); }
    const std::vector<AttributeRun>& runs() const noexcept { return runs_; }
    // The attributes at a UTF-16 index and the run holding it; none past the end.
    Dictionary* attributesAtIndex(size_t index, size_t* runStart = nullptr, size_t* runLength = nullptr) const;
    // The UTF-8 text of a run.
    std::string runText(size_t runIndex) const;

    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

    // Same text and the same attributes at every index, however the runs are cut.
    bool isEqual(const Object& other) const override;
    size_t hash() const noexcept override { return string_->hash(); }
    // Each run's text followed by its attributes in braces.
    std::string description() const override;
    Ref<Object> copy() const override;
    Ref<MutableAttributedString> mutableCopy() const;

protected:
    void checkRuns() const;

    Ref<String> string_;
    std::vector<AttributeRun> runs_;
};

class MutableAttributedString : public AttributedString {
    VX_OBJECT(MutableAttributedString)
public:
    MutableAttributedString();
    explicit MutableAttributedString(std::string utf8, Ref<Dictionary> attributes = nullptr);

    // Ranges are in UTF-16 units and are clamped to the string. Each edit joins neighbouring runs
    // whose attributes became equal.
    void setAttributes(Ref<Dictionary> attributes, size_t start, size_t length);
    void addAttribute(std::string_view name, Ref<Object> value, size_t start, size_t length);
    void removeAttribute(std::string_view name, size_t start, size_t length);
    // The new text takes the attributes of the first replaced unit (of the unit before it when
    // nothing is replaced, of the first unit when inserting at 0).
    void replaceCharacters(size_t start, size_t length, std::string_view utf8);
    void appendString(std::string_view utf8, Ref<Dictionary> attributes);
    void appendAttributedString(const AttributedString& other);
    void setString(std::string_view utf8) { replaceCharacters(0, length(), utf8); }

private:
    // Cuts runs so that `at` is a run boundary; answers the index of the run starting there.
    size_t splitAt(size_t at);
    void coalesce();
    template <class F>
    void editAttributes(size_t start, size_t length, F&& edit);
};

}  // namespace vx
