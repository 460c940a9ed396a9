/*
 * Converts property values between objects and JSON. Writing picks the plainest JSON that reads
 * back as the same kind of value, then a tagged object such as {"$number": ...} or {"$data": ...},
 * and lastly a base64 archive. Reading tests for the tagged forms before taking an object as a
 * dictionary, and appends faults to a shared error list with the path where they arose. Lists and
 * dictionaries recurse in both directions, while nodes go through NodeLinks as references or
 * inline descriptions. The number, text, key and base64 helpers come in pairs that must change
 * together.
 */
#include "description/ValueJson.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/Quelcom.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Null.h"
#include "platform/Number.h"
#include "platform/ShortText.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx::description {

namespace {

// Below this bound a double holds each whole number exactly, so the cast to int64_t loses nothing.
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

// Writes 3.0 as 3 but keeps 0.5 as a real. Negative zero stays a real as well, because an integer
// has no sign for zero.
Json integralOrReal(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < kExactIntegerLimit && !(v == 0 && std::signbit(v)))
        return Json(static_cast<int64_t>(v));
    return Json(v);
}

Json tagged(const char* tag, Json value) {
    Json j = Json::object();
    j[tag] = std::move(value);
    return j;
}

// The size test matters: an object with the tag and a further key is not this form.
bool singleTag(const Json& json, const char* tag) {
    return json.is_object() && json.size() == 1 && json.contains(tag);
}

// A JSON number reads as "i" (or "q"), a real as "d", a boolean as "c".
char defaultCodeFor(const Json& j) {
    if (j.is_boolean()) return 'c';
    if (j.is_number_float()) return 'd';
    if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return 'Q';
    const int64_t v = j.is_number_unsigned() ? int64_t(j.get<uint64_t>()) : j.get<int64_t>();
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max() ? 'i' : 'q';
}

// A number is written plainly only where defaultCodeFor would choose its own type code again;
// otherwise the code is written beside it. A 'c' of 1 becomes true, while a 'c' of 5 becomes
// {"$number": 5, "type": "c"}.
Json numberToJson(const Number& n) {
    const char code = n.typeCode();
    if (code == 'c' && !n.isReal() && (n.longLongValue() == 0 || n.longLongValue() == 1)) return Json(n.longLongValue() == 1);
    // Skips integralOrReal on purpose: a double 2.0 must stay a JSON real, as a plain 2 would read
    // back as 'i'.
    if (code == 'd') return std::isfinite(n.doubleValue()) ? Json(n.doubleValue()) : realJson(n.doubleValue());
    if (code == 'i') return Json(n.longLongValue());
    // A 'q' that fits 32 bits falls through to the tagged form, because the plain number would
    // read back as 'i'.
    if (code == 'q' && (n.longLongValue() < std::numeric_limits<int32_t>::min() ||
                        n.longLongValue() > std::numeric_limits<int32_t>::max()))
        return Json(n.longLongValue());
    if (code == 'Q' && n.unsignedLongLongValue() > uint64_t(std::numeric_limits<int64_t>::max()))
        return Json(n.unsignedLongLongValue());
    Json j = Json::object();
    if (code == 'f')
        j["$number"] = floatJson(n.floatValue());
    else if (n.isReal())
        j["$number"] = doubleJson(n.doubleValue());
    else if (code == 'Q')
        j["$number"] = n.unsignedLongLongValue();
    else
        j["$number"] = n.longLongValue();
    j["type"] = std::string(1, code);
    return j;
}

// The range of an integer type code, as the archive stores it.
bool integerRange(char code, double& least, double& most) {
    switch (code) {
        case 'c': least = -128, most = 127; return true;
        case 'C': least = 0, most = 255; return true;
        case 's': least = -32768, most = 32767; return true;
        case 'S': least = 0, most = 65535; return true;
        case 'i':
        case 'l': least = -2147483648.0, most = 2147483647.0; return true;
        case 'I':
        case 'L': least = 0, most = 4294967295.0; return true;
        default: return false;
    }
}

// The number of the JSON in the type `code`; none with an error when the value is out of the
// type's range (it would be stored as another value) or is not a whole number for an integer type.
Ref<Object> numberFromJson(const Json& v, char code, const JsonPath& path, Errors& errors) {
    if (Number::isRealCode(code)) {
        double d = 0;
        readDouble(v, d);
        if (code == 'f') {
            float f = 0;
            if (!readFloat(v, f)) {
                errors.push_back({path.text(), floatRangeFault(v)});
                return nullptr;
            }
            // Goes on with the value already rounded to float, so the number holds what a float32
            // can store.
            d = f;
        }
        return make<Number>(code, d);
    }
    const std::string type = std::string(" of type \"") + code + "\"";
    if (v.is_boolean()) return make<Number>(code, int64_t(v.get<bool>() ? 1 : 0));
    if (!v.is_number_integer()) {
        errors.push_back({path.text(), "a number" + type + " is a whole number, not " + v.dump()});
        return nullptr;
    }
    double least = 0, most = 0;
    // Comparing as doubles is exact enough here, since integerRange only supplies limits of 32
    // bits or fewer.
    const double d = v.is_number_unsigned() ? double(v.get<uint64_t>()) : double(v.get<int64_t>());
    if (integerRange(code, least, most) && (d < least || d > most)) {
        errors.push_back({path.text(), v.dump() + " is beyond the range of a number" + type});
        return nullptr;
    }
    // Must come before the cast below, which would turn a value above the int64_t maximum into a
    // negative one for a signed type.
    if (code != 'Q' && v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
        errors.push_back({path.text(), v.dump() + " is beyond the range of a number" + type});
        return nullptr;
    }
    // For 'Q' the cast carries the 64 bits through a signed parameter: 18446744073709551615 is
    // passed as -1.
    if (v.is_number_unsigned()) return make<Number>(code, static_cast<int64_t>(v.get<uint64_t>()));
    if (code == 'Q' && v.get<int64_t>() < 0) {
        errors.push_back({path.text(), v.dump() + " is beyond the range of a number" + type});
        return nullptr;
    }
    return make<Number>(code, v.get<int64_t>());
}

Json archiveToJson(const Object* object) {
    const std::vector<uint8_t> bytes = TypedArchiver::archivedDataWithRootObject(object);
    return tagged("$archive", base64Encode(bytes));
}

}  // namespace

// JSON has no literal for NaN or the infinities, so they are written as {"real": "nan"}, {"real":
// "inf"} and {"real": "-inf"}.
Json realJson(double v) {
    if (std::isnan(v)) return tagged("real", "nan");
    if (std::isinf(v)) return tagged("real", v > 0 ? "inf" : "-inf");
    return integralOrReal(v);
}

// Only the three texts that realJson writes count; an object such as {"real": "x"} is left to be
// read as a dictionary.
bool isRealJson(const Json& v) {
    if (!singleTag(v, "real") || !v["real"].is_string()) return false;
    const std::string& t = v["real"].get_ref<const std::string&>();
    return t == "nan" || t == "inf" || t == "-inf";
}

// Goes through the shortest decimal text that gives the same float, to avoid printing digits the
// float never had. 0.1f widened directly is 0.10000000149011612; by way of "0.1" it is written as
// 0.1.
Json floatJson(float v) {
    if (!std::isfinite(v)) return realJson(v);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    double shortest = 0;
    std::from_chars(buf, r.ptr, shortest);
    return integralOrReal(shortest);
}

Json doubleJson(double v) { return realJson(v); }

namespace {

// Finite doubles that round to a finite float32: up to the largest float and half its last step.
bool fitsFloat(double d) {
    // The comparison is strict because the exact midpoint would round up to infinity. NaN and the
    // infinities pass, since a float has its own.
    return !std::isfinite(d) || std::fabs(d) < double(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
}

}  // namespace

// Returns false both for a value that is no number and for one too large; floatRangeFault tells
// the two apart. `out` is then left unchanged.
bool readFloat(const Json& v, float& out) {
    double d = 0;
    if (!readDouble(v, d) || !fitsFloat(d)) return false;
    // The shortest text of the largest float, 3.4028235e+38, is slightly above that float when
    // read as a double. Clamping lets it read back, and avoids a cast from beyond the float range,
    // which is undefined.
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max()))
        d = std::copysign(double(std::numeric_limits<float>::max()), d);
    out = static_cast<float>(d);
    return true;
}

// An empty result means that the range is not at fault: the value fits, or is not a number at all.
std::string floatRangeFault(const Json& v) {
    double d = 0;
    if (!readDouble(v, d) || fitsFloat(d)) return {};
    return v.dump() + " is beyond the range of a float32 value (largest 3.4028235e+38)";
}

bool readDouble(const Json& v, double& out) {
    if (isRealJson(v)) {
        const std::string& t = v["real"].get_ref<const std::string&>();
        out = t == "nan" ? std::numeric_limits<double>::quiet_NaN()
                         : (t == "inf" ? 1.0 : -1.0) * std::numeric_limits<double>::infinity();
        return true;
    }
    if (v.is_number_float()) {
        out = v.get<double>();
        return true;
    }
    // Must precede the integer test, which is also true for unsigned values and would read the
    // largest ones as negative.
    if (v.is_number_unsigned()) {
        out = static_cast<double>(v.get<uint64_t>());
        return true;
    }
    if (v.is_number_integer()) {
        out = static_cast<double>(v.get<int64_t>());
        return true;
    }
    return false;
}

namespace {
std::string hexOf(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // The cast to unsigned char keeps bytes from 0x80 up from becoming negative indexes where
        // char is signed.
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}
}  // namespace

// JSON text must be UTF-8, so other bytes are kept as hexadecimal: the single byte 0xFF becomes
// {"$bytes": "ff"}.
Json textJson(std::string_view bytes) {
    if (isUtf8(bytes)) return Json(std::string(bytes));
    return tagged("$bytes", hexOf(bytes));
}

namespace {
// A JSON key can only be a string, so bytes in a key are marked by this prefix instead of a tagged
// object.
constexpr std::string_view kBytesKey = "$bytes:";
}  // namespace

// Text that itself starts with the prefix is written as hexadecimal too, or keyBytes would decode
// it. The key "$bytes:x" becomes "$bytes:2462797465733a78".
std::string keyText(std::string_view bytes) {
    if (isUtf8(bytes) && !bytes.starts_with(kBytesKey)) return std::string(bytes);
    return std::string(kBytesKey) + hexOf(bytes);
}

// Reverses keyText. A key with the prefix but without valid hexadecimal after it is kept as it
// stands, with no error.
std::string keyBytes(std::string_view key) {
    if (!key.starts_with(kBytesKey)) return std::string(key);
    std::string bytes;
    if (!readText(tagged("$bytes", std::string(key.substr(kBytesKey.size()))), bytes)) return std::string(key);
    return bytes;
}

bool isBytesJson(const Json& v) { return singleTag(v, "$bytes") && v["$bytes"].is_string(); }

// Takes a plain string or the $bytes form, with digits in either case. The bytes are gathered
// apart and moved at the end, so `out` is unchanged when false is returned.
bool readText(const Json& v, std::string& out) {
    if (v.is_string()) {
        out = v.get<std::string>();
        return true;
    }
    if (!isBytesJson(v)) return false;
    const std::string& hex = v["$bytes"].get_ref<const std::string&>();
    if (hex.size() % 2) return false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi << 4 | lo);
    }
    out = std::move(bytes);
    return true;
}

// A node that has an identifier is written as a reference to it; one without is described in
// place.
Json nodeToJson(const Quelcom* node, const NodeLinks& links) {
    const std::string id = links.idOf(node);
    if (!id.empty()) return tagged("$ref", id);
    return tagged("$node", links.inlineNode(node));
}

bool isNodeJson(const Json& json) { return singleTag(json, "$ref") || singleTag(json, "$node"); }

// A null result comes with an error in the list when the form is wrong or the identifier is
// unknown. The path is extended by the tag, so that the message points at the faulty part.
Ref<Quelcom> nodeFromJson(const Json& json, NodeLinks& links, const JsonPath& path, Errors& errors) {
    if (singleTag(json, "$ref")) {
        const Json& id = json["$ref"];
        if (!id.is_string()) {
            errors.push_back({(path / "$ref").text(), "a node reference is an identifier (a string), not " + kindOf(id)});
            return nullptr;
        }
        Quelcom* node = links.nodeWithId(id.get<std::string>());
        if (!node) errors.push_back({(path / "$ref").text(), "no node has the identifier \"" + shortened(id.get<std::string>()) + "\""});
        return Ref<Quelcom>(node);
    }
    if (singleTag(json, "$node")) return links.makeInlineNode(json["$node"], path / "$node", errors);
    errors.push_back({path.text(), "expected a node ({\"$ref\": id} or {\"$node\": {...}}), not " + kindOf(json)});
    return nullptr;
}

namespace {

// Lists and dictionaries being described on this thread, nodes held inside values included: past
// the bound, a value is written in its archive form, so no description printed nests deeper than
// a description may.
thread_local size_t describedDepth = 0;
// Counts in the constructor and destructor so that the depth is restored on each return, and also
// when an exception passes through.
struct DescribingDeeper {
    DescribingDeeper() { ++describedDepth; }
    ~DescribingDeeper() { --describedDepth; }
};

}  // namespace

Json objectToJson(const Object* object, const NodeLinks& links) {
    if (!object || as<Null>(object)) return Json();
    if (auto* s = as<String>(object)) return textJson(s->utf8());
    if (auto* n = as<Number>(object)) return numberToJson(*n);
    // Strings, numbers and null have returned already, as they nest nothing and need no bound. At
    // the limit the whole remaining value goes into one archive text.
    if (describedDepth >= kMaxDescribedValueDepth) return archiveToJson(object);
    DescribingDeeper deeper;
    if (auto* node = as<Quelcom>(object)) return nodeToJson(node, links);
    if (auto* a = as<Array>(object)) {
        Json out = Json::array();
        for (const Ref<Object>& e : *a) out.push_back(objectToJson(e.get(), links));
        return out;
    }
    if (auto* d = as<Dictionary>(object)) {
        Json out = Json::object();
        bool plain = true;
        for (const auto& e : *d) {
            auto* key = as<String>(e.key.get());
            // Keys that are not strings, or that would read as a tagged form, keep the archive.
            if (!key || (d->count() == 1 && !key->utf8().empty() && (key->utf8()[0] == '$' || key->utf8() == "real"))) {
                plain = false;
                break;
            }
            out[keyText(key->utf8())] = objectToJson(e.value.get(), links);
        }
        if (plain) return out;
        return archiveToJson(object);
    }
    // The class name is compared exactly because $data reads back as a plain DataBlock; a block of
    // another class keeps its class through the archive.
    if (auto* block = as<DataBlock>(object); block && (object->isa().name() == "NSData" || object->isa().name() == "NSMutableData"))
        return tagged("$data", base64Encode(block->span()));
    return archiveToJson(object);
}

// A null result means failure, with the reason in `errors`; a JSON null gives the Null object
// instead. Inside lists and dictionaries a failed element is replaced by Null and reading goes on,
// so one pass can report several faults and later elements keep their indexes.
Ref<Object> objectFromJson(const Json& json, NodeLinks& links, const JsonPath& path, Errors& errors) {
    switch (json.type()) {
        case Json::value_t::null: return Ref<Object>(Null::null());
        case Json::value_t::string: return str(json.get<std::string>());
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return numberFromJson(json, defaultCodeFor(json), path, errors);
        case Json::value_t::array: {
            auto out = make<MutableArray>();
            for (size_t i = 0; i < json.size(); ++i) {
                Ref<Object> e = objectFromJson(json[i], links, path / i, errors);
                out->addObject(e ? e : Ref<Object>(Null::null()));
            }
            return out;
        }
        case Json::value_t::object: break;
        default:
            errors.push_back({path.text(), "a value of this kind cannot be read"});
            return nullptr;
    }
    if (isNodeJson(json)) return nodeFromJson(json, links, path, errors);
    if (isRealJson(json)) return numberFromJson(json, 'd', path, errors);
    if (isBytesJson(json)) {
        std::string bytes;
        if (!readText(json, bytes)) {
            errors.push_back({(path / "$bytes").text(), "expected hexadecimal digits, two per byte"});
            return nullptr;
        }
        return str(std::move(bytes));
    }
    // Unlike the one-key tags, an object with "$number" is never taken as a dictionary: any shape
    // other than the two-key form is an error. A missing "type" yields null and fails the string
    // test.
    if (json.contains("$number")) {
        const Json& v = json["$number"];
        const Json type = json.value("type", Json());
        if (json.size() != 2 || !type.is_string() || type.get<std::string>().size() != 1 || !(v.is_number() || isRealJson(v))) {
            errors.push_back({path.text(), "a typed number is {\"$number\": n, \"type\": \"c\"|\"i\"|\"q\"|\"f\"|\"d\"|...}"});
            return nullptr;
        }
        const char code = type.get<std::string>()[0];
        if (!Number::isRealCode(code) && !Number::isIntegerCode(code)) {
            errors.push_back({(path / "type").text(), "unknown number type \"" + shortened(type.get<std::string>()) + "\""});
            return nullptr;
        }
        if (isRealJson(v) && !Number::isRealCode(code)) {
            errors.push_back({(path / "$number").text(), "a number of type \"" + std::string(1, code) + "\" is a whole number"});
            return nullptr;
        }
        return numberFromJson(v, code, path / "$number", errors);
    }
    for (const char* tag : {"$data", "$archive"}) {
        if (!singleTag(json, tag)) continue;
        const Json& v = json[tag];
        std::vector<uint8_t> bytes;
        if (!v.is_string() || !base64Decode(v.get<std::string>(), bytes)) {
            errors.push_back({(path / tag).text(), "expected base64 text"});
            return nullptr;
        }
        if (std::string_view(tag) == "$data") return make<DataBlock>(std::move(bytes));
        // Exceptions raised for unreadable bytes become an entry in `errors`, like other faults,
        // so the rest of the description is still read.
        try {
            TypedUnarchiver reader(bytes);
            Ref<Object> o = reader.decodeObject();
            if (!o) errors.push_back({(path / tag).text(), "the archive holds no object"});
            return o;
        } catch (const std::exception& e) {
            errors.push_back({(path / tag).text(), std::string("the archive cannot be read: ") + e.what()});
            return nullptr;
        }
    }
    auto out = make<MutableDictionary>();
    // The path keeps the key as written in the JSON, while the dictionary gets the bytes that
    // keyBytes restores.
    for (const auto& item : json.items()) {
        Ref<Object> v = objectFromJson(item.value(), links, path / item.key(), errors);
        out->setObject(v ? v : Ref<Object>(Null::null()), keyBytes(item.key()));
    }
    return out;
}

// --- base64 -------------------------------------------------------------------------------------

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

// Each three bytes become four characters, and a remainder of one or two is filled up with '='.
// The byte 0x4D gives the sextets 19 and 16, hence "TQ==".
std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Spaces, tabs and line breaks are skipped, and padding may be absent. When false is returned,
// `out` may hold the bytes decoded up to the fault, so callers must not use it.
bool base64Decode(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding) return false;  // data after padding
        const int s = sextet(c);
        if (s < 0) return false;
        acc = acc << 6 | uint32_t(s);
        bits += 6;
        // A byte is taken as soon as eight bits are waiting. For "TQ==" the second character makes
        // 12 bits with the value 1232; shifting out the lower 4 gives 0x4D, and those 4 are never
        // written. Older bits left in `acc` are cut off by the cast.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return padding <= 2;
}

}  // namespace vx::description
