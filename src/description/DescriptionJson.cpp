#include "description/DescriptionJson.h"

#include <algorithm>
#include <string>
#include <vector>

#include "description/PartedParse.h"
#include "platform/ShortText.h"

namespace vx::description {

namespace {

// One pass over the token, so a "~" written here is not escaped again: "a/b~c" becomes "a~1b~0c".
std::string escapeToken(std::string_view token) {
    std::string out;
    out.reserve(token.size());
    for (char c : token) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

bool isScalar(const Json& v) { return !v.is_object() && !v.is_array(); }

// How deep containers nest inside a value (a scalar is 0, a flat list 1).
int depthOf(const Json& v) {
    if (isScalar(v)) return 0;
    int d = 0;
    for (const auto& item : v.items()) d = std::max(d, depthOf(item.value()));
    return d + 1;
}

// A string in JSON quotes, as the library writes it: printable ASCII needs no escape and is copied
// as it is (nearly every text of a description); any other goes through the library.
void printQuoted(const std::string& s, std::string& out, Json::error_handler_t handler) {
    const bool plain = std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (!plain) {
        out += Json(s).dump(-1, ' ', false, handler);
        return;
    }
    out += '"';
    out += s;
    out += '"';
}

// The one-line form with a space after separators, as people write it.
void printFlat(const Json& v, std::string& out) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& item : v.items()) {
            if (!first) out += ", ";
            first = false;
            printQuoted(item.key(), out, Json::error_handler_t::strict);
            out += ": ";
            printFlat(item.value(), out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& e : v) {
            if (!first) out += ", ";
            first = false;
            printFlat(e, out);
        }
        out += ']';
    } else if (v.is_string()) {
        printQuoted(v.get_ref<const std::string&>(), out, Json::error_handler_t::replace);
    } else {
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// Short entries read best on one line: a list or an object of plain values, or one that holds
// such lists itself, when it is short. The one-line form is written once: taken back when it is
// too long.
void print(const Json& v, size_t indent, std::string& out) {
    if (isScalar(v) || v.empty()) {
        printFlat(v, out);
        return;
    }
    if (depthOf(v) <= 2) {
        const size_t start = out.size();
        printFlat(v, out);
        if (out.size() - start + indent <= 100) return;
        out.resize(start);
    }
    const std::string inner(indent + 2, ' ');
    const std::string outer(indent, ' ');
    if (v.is_object()) {
        out += "{\n";
        size_t i = 0;
        for (const auto& item : v.items()) {
            out += inner;
            printQuoted(item.key(), out, Json::error_handler_t::strict);
            out += ": ";
            print(item.value(), indent + 2, out);
            out += ++i < v.size() ? ",\n" : "\n";
        }
        out += outer + "}";
    } else {
        out += "[\n";
        size_t i = 0;
        for (const Json& e : v) {
            out += inner;
            print(e, indent + 2, out);
            out += ++i < v.size() ? ",\n" : "\n";
        }
        out += outer + "]";
    }
}

}  // namespace

JsonPath JsonPath::operator/(std::string_view key) const {
    JsonPath p = *this;
    p.text_ += '/';
    p.text_ += escapeToken(key);
    return p;
}

JsonPath JsonPath::operator/(size_t index) const {
    JsonPath p = *this;
    p.text_ += '/';
    p.text_ += std::to_string(index);
    return p;
}

std::string DescriptionError::text() const {
    if (path.empty()) return "/: " + message;
    std::string shown;
    for (size_t at = 0; at < path.size();) {
        const size_t end = std::min(path.find('/', at + 1), path.size());
        shown += shortened(std::string_view(path).substr(at, end - at));
        at = end;
    }
    return shown + ": " + message;
}

bool checkDescriptionDepth(const Json& description, Errors& errors) {
    if (!description.is_structured()) return true;
    // An explicit stack: the walk must not itself recurse as deep as the input nests.
    struct Frame {
        const Json* value;
        Json::const_iterator next;
        std::string token;  // how the parent reached this value
    };
    std::vector<Frame> stack;
    stack.push_back({&description, description.cbegin(), {}});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.value->cend()) {
            stack.pop_back();
            continue;
        }
        const Json::const_iterator at = top.next++;
        if (!at->is_structured()) continue;
        std::string token = top.value->is_object() ? at.key() : std::to_string(at - top.value->cbegin());
        if (stack.size() >= kMaxDescriptionDepth) {
            JsonPath path;
            for (size_t i = 1; i < stack.size(); ++i) path = path / stack[i].token;
            path = path / token;
            errors.push_back({path.text(), "lists and objects nested more than " + std::to_string(kMaxDescriptionDepth) +
                                               " levels deep"});
            return false;
        }
        stack.push_back({&*at, at->cbegin(), std::move(token)});
    }
    return true;
}

bool parseDescription(std::string_view text, Json& out, std::string& error) {
    try {
        if (!parseInParts(text, out)) out = Json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const Json::exception& e) {
        // A syntax error, or a number too large for any type (out_of_range): the text is refused,
        // in the library's words without its tag ("[json.exception.parse_error.101] ").
        std::string_view what = e.what();
        if (what.starts_with("[json.exception.") && what.find("] ") != std::string_view::npos)
            what.remove_prefix(what.find("] ") + 2);
        error = "not JSON: " + shortened(what, 300);
        return false;
    }
    Errors errors;
    if (checkDescriptionDepth(out, errors)) return true;
    error = errors.front().text();
    out = Json();
    return false;
}

std::string printDescription(const Json& description) {
    std::string out;
    print(description, 0, out);
    out += '\n';
    return out;
}

std::string kindOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a string";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "a value of another kind";
    }
}

}  // namespace vx::description
