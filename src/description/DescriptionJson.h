#pragma once
// The JSON side of document descriptions: the JSON type (objects keep the order they were written
// in, so a description prints in a stable, readable order), JSON pointers naming places in a
// description, and the errors that point at them.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vx::description {

using Json = nlohmann::ordered_json;

// A JSON pointer (RFC 6901): "/nodes/3/operands/Reference parameter". Tokens are escaped as the
// RFC says ("~" as "~0", "/" as "~1").
class JsonPath {
public:
    JsonPath() = default;
    JsonPath operator/(std::string_view key) const;
    JsonPath operator/(size_t index) const;
    const std::string& text() const noexcept { return text_; }
    // The root is written "/" in messages so that the place is never an empty text.
    std::string shown() const { return text_.empty() ? "/" : text_; }

private:
    std::string text_;
};

// A fault of a description, at a place of it.
struct DescriptionError {
    std::string path;
    std::string message;
    // "path: message", with long keys of the path cut (a damaged description may hold keys of
    // megabytes).
    std::string text() const;
};

using Errors = std::vector<DescriptionError>;

// How deep lists and objects may nest in a description (the root object is level 1). Real
// descriptions nest a dozen levels; the walks of a description recurse, so deeper ones are refused
// before any of them runs. The describer writes values nested deeper than kMaxDescribedValueDepth
// in their archive form, so every description it prints stays within the limit.
inline constexpr size_t kMaxDescriptionDepth = 256;
inline constexpr size_t kMaxDescribedValueDepth = 128;

// True when the description nests at most kMaxDescriptionDepth levels; else false with an error
// at the first place that nests deeper. It does not recurse.
bool checkDescriptionDepth(const Json& description, Errors& errors);

// Parses a description text (comments allowed). False with `error` set when the text is not JSON
// (line and column) or nests too deep (the JSON path).
bool parseDescription(std::string_view text, Json& out, std::string& error);

// The text of a description: two-space indents, arrays of plain values on one line when short.
std::string printDescription(const Json& description);

// The kind of a JSON value in words ("a number", "a string", ...), for messages.
std::string kindOf(const Json& value);

}  // namespace vx::description
