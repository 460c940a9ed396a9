/*
 * Keeps a URL as the string it was given plus an optional base, and works out the rest on demand.
 * absoluteString merges the string with the base's own absolute form, and scheme, path and
 * lastPathComponent parse that result afresh. Resolution splits both texts into parts, picks each
 * part from one side or the other, flattens dot segments and joins the parts again. Archiving,
 * equality, hashing and description use the unresolved pair instead.
 */
#include "platform/URL.h"

#include <optional>

#include "platform/Class.h"
#include "platform/ElementDecoding.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_CLASS_NAMED(URL, "NSURL", Object, 0)

namespace {

// An absent part differs from an empty one: "a?" has an empty query and composes back with its
// "?", while "a" has none.
struct Parts {
    std::optional<std::string> scheme, authority, query, fragment;
    std::string path;
};

Parts parse(std::string_view s) {
    Parts p;
    const size_t hash = s.find('#');
    if (hash != std::string_view::npos) {
        p.fragment = std::string(s.substr(hash + 1));
        s = s.substr(0, hash);
    }
    const size_t q = s.find('?');
    if (q != std::string_view::npos) {
        p.query = std::string(s.substr(q + 1));
        s = s.substr(0, q);
    }
    // A scheme is letters, digits, '+', '-', '.' starting with a letter, before the first ':'.
    const size_t colon = s.find(':');
    // Requiring colon > 0 also makes s[0] readable. In "a/b:c" the slash fails the test, so the
    // colon stays in the path.
    if (colon != std::string_view::npos && colon > 0) {
        bool ok = (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z');
        for (size_t i = 1; ok && i < colon; ++i) {
            const char c = s[i];
            ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                 c == '-' || c == '.';
        }
        if (ok) {
            p.scheme = std::string(s.substr(0, colon));
            s = s.substr(colon + 1);
        }
    }
    if (s.substr(0, 2) == "//") {
        s = s.substr(2);
        const size_t slash = s.find('/');
        p.authority = std::string(s.substr(0, slash));
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    p.path = std::string(s);
    return p;
}

// Consumes the input from the front while building the output. "/b/../d" first outputs "/b", then
// "/../" erases it and leaves "/d" to copy.
std::string removeDotSegments(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            in = in.size() == 3 ? std::string_view("/") : in.substr(3);
            // Drops the last output segment with its slash. With nothing left to drop, extra ".."
            // vanish: "/../a" becomes "/a".
            const size_t last = out.rfind('/');
            out.erase(last == std::string::npos ? 0 : last);
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // Searching from 1 past a leading slash makes the segment at least one character long,
            // so the loop always advances.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            out.append(in.substr(0, next));
            in = next == std::string_view::npos ? std::string_view() : in.substr(next);
        }
    }
    return out;
}

std::string compose(const Parts& p) {
    std::string out;
    if (p.scheme) out += *p.scheme + ":";
    if (p.authority) out += "//" + *p.authority;
    out += p.path;
    if (p.query) out += "?" + *p.query;
    if (p.fragment) out += "#" + *p.fragment;
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Malformed escapes are copied as they stand, and decoded bytes are not scanned again: "%2541"
// gives "%41".
std::string percentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

std::string URL::resolve(std::string_view base, std::string_view reference) {
    const Parts r = parse(reference);
    const Parts b = parse(base);
    Parts t;
    if (r.scheme) {
        t = r;
        t.path = removeDotSegments(r.path);
    } else {
        if (r.authority) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                t.path = b.path;
                // An empty reference path keeps the base's query unless the reference brings its
                // own, even an empty one.
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = removeDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.authority && b.path.empty()) merged = "/" + r.path;
                    else {
                        const size_t last = b.path.rfind('/');
                        merged = (last == std::string::npos ? std::string() : b.path.substr(0, last + 1)) + r.path;
                    }
                    t.path = removeDotSegments(merged);
                }
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
    }
    // The base's fragment is never inherited.
    t.fragment = r.fragment;
    return compose(t);
}

Ref<URL> URL::fileURLWithPath(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "file://";
    for (const char ch : path) {
        // The unsigned cast keeps bytes above 127 from indexing hex with a negative number. Since
        // "%", "?" and "#" are escaped too, parse cannot cut the path at them.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '.' || c == '_' || c == '~' || c == '!' || c == '$' ||
                           c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
                           c == ';' || c == '=' || c == ':' || c == '@';
        if (plain) {
            s.push_back(ch);
        } else {
            s.push_back('%');
            s.push_back(hex[c >> 4]);
            s.push_back(hex[c & 15]);
        }
    }
    return make<URL>(std::move(s));
}

// Recurses through the chain of bases, so the innermost base is resolved first.
std::string URL::absoluteString() const {
    if (!base_) return string_->utf8();
    return resolve(base_->absoluteString(), string_->utf8());
}

std::string URL::scheme() const { return parse(absoluteString()).scheme.value_or(""); }

// Decoding comes after parsing, so an escaped "%3F" in the path is not taken for the start of a
// query.
std::string URL::path() const { return percentDecode(parse(absoluteString()).path); }

// Trailing slashes are ignored: "/a/b/" gives "b", while "/" alone stays "/".
std::string URL::lastPathComponent() const {
    std::string p = path();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

void URL::encodeWithCoder(TypedArchiver& coder) const {
    // The flag tells initWithCoder whether a base object precedes the string, so both methods must
    // keep this order.
    coder.encodeChar(base_ ? 1 : 0);
    if (base_) coder.encodeObject(base_.get());
    coder.encodeObject(string_.get());
}

void URL::initWithCoder(TypedUnarchiver& coder) {
    base_ = nullptr;
    if (coder.decodeChar() != 0) {
        // Taken before the read, so that an error points at the start of the offending object.
        const size_t at = coder.offset();
        Ref<Object> base = coder.decodeObject();
        checkedElement(coder, base, at, true);
        if (base && !as<URL>(base.get())) throw ArchiveError(at, "the base of a URL is not a URL");
        base_ = Ref<URL>(as<URL>(base.get()));
    }
    const size_t at = coder.offset();
    Ref<Object> s = coder.decodeObject();
    if (!as<String>(s.get())) throw ArchiveError(at, "a URL without a string");
    string_ = Ref<String>(as<String>(s.get()));
}

// Compares the parts as given: two URLs that resolve to the same text but split it differently
// between string and base are unequal.
bool URL::isEqual(const Object& other) const {
    if (this == &other) return true;
    const auto* u = as<URL>(&other);
    return u && u->string_->utf8() == string_->utf8() && vx::isEqual(u->base_.get(), base_.get());
}

// The factor 31 keeps a base with the same string from simply cancelling out under the xor.
size_t URL::hash() const noexcept { return string_->hash() ^ (base_ ? base_->hash() * 31 : 0); }

std::string URL::description() const {
    if (!base_) return string_->utf8();
    return string_->utf8() + " -- " + base_->description();
}

}  // namespace vx
