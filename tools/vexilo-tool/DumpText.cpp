/*
 * Turns a dump tree into readable text, and supplies the string and number formatting that the
 * JSON form uses too. The text form starts with a line on the archive itself, then a writer walks
 * the groups depth first, appending to one string. A group without objects fits on one line;
 * otherwise its values go on lines of their own, and each object opens its groups one level
 * deeper. References print only the object's number, so the walk does not follow them and shared
 * or cyclic objects cannot make it loop.
 */
#include "DumpText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "DumpModel.h"
#include "platform/String.h"

namespace vxtool {

bool isUtf8(std::string_view s) { return vx::isUtf8(s); }

std::string hexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // Each byte gives two digits, high half first: 0x0a becomes "0a", so leading zeros are kept.
    s.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string formatInteger(int64_t value, bool asUnsigned) {
    char buf[32];
    // The model keeps unsigned values as the bits of a signed integer, so the cast back matters:
    // bits all set print as 18446744073709551615 here and as -1 in the signed branch.
    const auto r = asUnsigned ? std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(value))
                              : std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminating zero; the end it returns gives the length.
    return std::string(buf, r.ptr);
}

std::string formatReal(double value, bool asFloat) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    // A float is held widened to double, and narrowing it first gives the short form: 0.1 stored
    // as a float prints "0.1", where the double branch would print 0.10000000149011612.
    const auto r = asFloat ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                           : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string jsonString(std::string_view s) {
    static const char digits[] = "0123456789abcdef";
    const bool utf8 = isUtf8(s);
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || (!utf8 && c >= 0x80)) {
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// ---- the readable text form

namespace {

// Looks through nested arrays and structs for an object written in full. A reference does not
// count, since it fits on one line.
bool holdsObject(const DumpValue& v) {
    if (v.kind == DumpValue::Kind::Object) return true;
    for (const DumpValue& x : v.items)
        if (holdsObject(x)) return true;
    return false;
}

// Gives, for instance, "A v2 : B v1 : C (above)", where C was written earlier in the stream and so
// has no version here. A chain that ends in nil has no such tail.
std::string chainText(const DumpValue& v) {
    std::string s;
    for (const auto& [name, version] : v.classes) {
        if (!s.empty()) s += " : ";
        s += name + " v" + std::to_string(version);
    }
    if (!v.chainEndsIn.empty()) s += (s.empty() ? "" : " : ") + v.chainEndsIn + " (above)";
    return s;
}

class TextWriter {
public:
    std::string out;

    void group(const DumpGroup& g, int depth) {
        line(depth) += "group " + jsonString(g.types);
        bool block = false;
        // One value that holds an object is enough to put all the group's values on separate
        // lines, in their stream order.
        for (const DumpValue& v : g.values) block |= holdsObject(v);
        if (!block) {
            out += ": ";
            for (size_t i = 0; i < g.values.size(); ++i) out += (i ? ", " : "") + inline_(g.values[i]);
            out += '\n';
            return;
        }
        out += '\n';
        for (const DumpValue& v : g.values) value(v, depth + 1);
    }

private:
    // Indents grow with the nesting, which a long chain of nodes makes deep: past a few dozen
    // levels the line says its level instead, so the text stays linear in the archive's size.
    static constexpr int kIndentedLevels = 40;
    // Writes the start of a line and returns the output itself, so that callers append the rest
    // with +=. Depth 3 gives six spaces; depth 41 gives eighty spaces and "[41] ".
    std::string& line(int depth) {
        out.append(static_cast<size_t>(std::min(depth, kIndentedLevels)) * 2, ' ');
        if (depth > kIndentedLevels) out += "[" + std::to_string(depth) + "] ";
        return out;
    }

    void value(const DumpValue& v, int depth) {
        if (v.kind == DumpValue::Kind::Object) {
            line(depth) += "object #" + std::to_string(v.integer) + " " + chainText(v) + "\n";
            for (const DumpGroup& g : v.groups) group(g, depth + 1);
        } else if (holdsObject(v)) {
            // The items go on lines below, so only the container's kind is named here; one without
            // objects inside takes the bracketed form instead.
            line(depth) += v.kind == DumpValue::Kind::Array ? "array\n" : "struct\n";
            for (const DumpValue& x : v.items) value(x, depth + 1);
        } else {
            line(depth) += inline_(v) + "\n";
        }
    }

    // The marks tell kinds apart on one line: quotes for text, angle brackets for hex bytes, a
    // star for C strings, an arrow for references. Objects normally do not get here, because group
    // and value first send whatever holds one to the block form.
    static std::string inline_(const DumpValue& v) {
        using Kind = DumpValue::Kind;
        switch (v.kind) {
            case Kind::Nil: return "nil";
            case Kind::Signed: return formatInteger(v.integer, false);
            case Kind::Unsigned: return formatInteger(v.integer, true);
            case Kind::Float: return formatReal(v.real, true);
            case Kind::Double: return formatReal(v.real, false);
            case Kind::String: return isUtf8(v.text) ? jsonString(v.text) : "<" + hexBytes(v.text) + ">";
            case Kind::Bytes: return "<" + hexBytes(v.text) + ">";
            case Kind::CString: return "*" + jsonString(v.text);
            case Kind::Selector: return "@selector(" + v.text + ")";
            case Kind::Reference: return "-> object #" + std::to_string(v.integer);
            case Kind::Class: return "class " + chainText(v);
            case Kind::Object: return "object #" + std::to_string(v.integer);
            case Kind::Array:
            case Kind::Struct: {
                std::string s = v.kind == Kind::Array ? "[" : "{";
                for (size_t i = 0; i < v.items.size(); ++i) s += (i ? ", " : "") + inline_(v.items[i]);
                return s + (v.kind == Kind::Array ? "]" : "}");
            }
        }
        return "?";
    }
};

}  // namespace

std::string formatDumpText(const DumpArchive& a) {
    TextWriter w;
    w.out = "typed archive: streamer version " + std::to_string(a.streamerVersion) + ", " +
            (a.bigEndian ? "big" : "little") + "-endian, system version " + std::to_string(a.systemVersion) + "\n";
    for (const DumpGroup& g : a.groups) w.group(g, 0);
    return w.out;
}

}  // namespace vxtool
