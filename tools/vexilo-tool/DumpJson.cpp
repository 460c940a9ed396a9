// The JSON form of a dump: {"streamerVersion", "byteOrder", "systemVersion", "groups": [G...]}.
#include <string>

#include "DumpModel.h"
#include "DumpText.h"

namespace vxtool {
namespace {

// Declared ahead because the writers are mutually recursive: a value that is an object writes
// groups, and each group writes its values.
void value(const DumpValue& v, std::string& out);

// One [name, version] pair for each class, newest first as the model keeps them: a class A of
// version 2 over B of version 0 gives [["A", 2], ["B", 0]].
void chain(const DumpValue& v, std::string& out) {
    out += '[';
    for (size_t i = 0; i < v.classes.size(); ++i) {
        if (i) out += ", ";
        out += "[" + jsonString(v.classes[i].first) + ", " + std::to_string(v.classes[i].second) + "]";
    }
    out += ']';
}

void group(const DumpGroup& g, std::string& out) {
    out += "{\"types\": " + jsonString(g.types) + ", \"values\": [";
    for (size_t i = 0; i < g.values.size(); ++i) {
        if (i) out += ", ";
        value(g.values[i], out);
    }
    out += "]}";
}

void groups(const std::vector<DumpGroup>& gs, std::string& out) {
    out += '[';
    for (size_t i = 0; i < gs.size(); ++i) {
        if (i) out += ", ";
        group(gs[i], out);
    }
    out += ']';
}

// The single key keeps an array and a struct with equal items apart: {"array": [1, 2]} against
// {"struct": [1, 2]}. The key goes out unescaped, so it must be a plain literal.
void items(const char* key, const DumpValue& v, std::string& out) {
    out += std::string("{\"") + key + "\": [";
    for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out += ", ";
        value(v.items[i], out);
    }
    out += "]}";
}

// JSON has no NaN nor infinities: they are written as descriptions write them, distinct from nil.
std::string real(double x, bool asFloat) {
    // Compares the text rather than the number, so the three spellings must stay those formatReal
    // gives. An infinity becomes {"real": "inf"}, while 0.5 stays a bare number.
    const std::string s = formatReal(x, asFloat);
    return s == "nan" || s == "inf" || s == "-inf" ? "{\"real\": \"" + s + "\"}" : s;
}

// Nil and numbers are bare JSON values; the other kinds are wrapped in an object whose key tells
// the kind, so the string "5" cannot be taken for the number 5.
void value(const DumpValue& v, std::string& out) {
    using Kind = DumpValue::Kind;
    switch (v.kind) {
        case Kind::Nil: out += "null"; return;
        case Kind::Signed: out += formatInteger(v.integer, false); return;
        case Kind::Unsigned: out += formatInteger(v.integer, true); return;
        case Kind::Float: out += real(v.real, true); return;
        case Kind::Double: out += real(v.real, false); return;
        case Kind::String:
            // Text that is not UTF-8 would not be valid JSON, so it takes the same form as raw
            // bytes: the single byte 0xff gives {"bytes": "ff"}.
            out += isUtf8(v.text) ? "{\"string\": " + jsonString(v.text) + "}" : "{\"bytes\": \"" + hexBytes(v.text) + "\"}";
            return;
        case Kind::Bytes: out += "{\"bytes\": \"" + hexBytes(v.text) + "\"}"; return;
        case Kind::CString: out += "{\"cstring\": " + jsonString(v.text) + "}"; return;
        case Kind::Selector: out += "{\"selector\": " + jsonString(v.text) + "}"; return;
        case Kind::Reference: out += "{\"ref\": " + std::to_string(v.integer) + "}"; return;
        case Kind::Class:
            out += "{\"class\": ";
            chain(v, out);
            out += '}';
            return;
        case Kind::Object:
            // The number written here is the one that {"ref": N} repeats elsewhere, which lets a
            // reader of the JSON join the two.
            out += "{\"object\": " + std::to_string(v.integer) + ", \"classes\": ";
            chain(v, out);
            out += ", \"groups\": ";
            groups(v.groups, out);
            out += '}';
            return;
        case Kind::Array: items("array", v, out); return;
        case Kind::Struct: items("struct", v, out); return;
    }
}

}  // namespace

std::string formatDumpJson(const DumpArchive& a) {
    std::string out = "{\"streamerVersion\": " + std::to_string(a.streamerVersion) + ", \"byteOrder\": \"" +
                      (a.bigEndian ? "big" : "little") + "\", \"systemVersion\": " + std::to_string(a.systemVersion) +
                      ", \"groups\": ";
    groups(a.groups, out);
    return out + "}\n";
}

}  // namespace vxtool
