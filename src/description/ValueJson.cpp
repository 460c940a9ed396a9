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

constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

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

Json numberToJson(const Number& n) {
    const char code = n.typeCode();
    if (code == 'c' && !n.isReal() && (n.longLongValue() == 0 || n.longLongValue() == 1)) return Json(n.longLongValue() == 1);
    if (code == 'd') return Json(n.doubleValue());
    if (code == 'i') return Json(n.longLongValue());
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

Ref<Object> numberFromJson(const Json& v, char code) {
    if (Number::isRealCode(code)) {
        double d = 0;
        readDouble(v, d);
        return make<Number>(code, d);
    }
    if (v.is_boolean()) return make<Number>(code, int64_t(v.get<bool>() ? 1 : 0));
    if (v.is_number_unsigned()) return make<Number>(code, static_cast<int64_t>(v.get<uint64_t>()));
    return make<Number>(code, v.get<int64_t>());
}

Json archiveToJson(const Object* object) {
    const std::vector<uint8_t> bytes = TypedArchiver::archivedDataWithRootObject(object);
    return tagged("$archive", base64Encode(bytes));
}

}  // namespace

Json floatJson(float v) {
    if (!std::isfinite(v)) return Json(static_cast<double>(v));  // printed as null: refused on reading
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    double shortest = 0;
    std::from_chars(buf, r.ptr, shortest);
    return integralOrReal(shortest);
}

Json doubleJson(double v) { return integralOrReal(v); }

bool readFloat(const Json& v, float& out) {
    double d = 0;
    if (!readDouble(v, d)) return false;
    out = static_cast<float>(d);
    return true;
}

bool readDouble(const Json& v, double& out) {
    if (v.is_number_float()) {
        out = v.get<double>();
        return true;
    }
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

Json nodeToJson(const Quelcom* node, const NodeLinks& links) {
    const std::string id = links.idOf(node);
    if (!id.empty()) return tagged("$ref", id);
    return tagged("$node", links.inlineNode(node));
}

bool isNodeJson(const Json& json) { return singleTag(json, "$ref") || singleTag(json, "$node"); }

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

Json objectToJson(const Object* object, const NodeLinks& links) {
    if (!object || as<Null>(object)) return Json();
    if (auto* s = as<String>(object)) return Json(s->utf8());
    if (auto* n = as<Number>(object)) return numberToJson(*n);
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
            if (!key || (d->count() == 1 && !key->utf8().empty() && key->utf8()[0] == '$')) {
                plain = false;
                break;
            }
            out[key->utf8()] = objectToJson(e.value.get(), links);
        }
        if (plain) return out;
        return archiveToJson(object);
    }
    if (auto* block = as<DataBlock>(object); block && (object->isa().name() == "NSData" || object->isa().name() == "NSMutableData"))
        return tagged("$data", base64Encode(block->span()));
    return archiveToJson(object);
}

Ref<Object> objectFromJson(const Json& json, NodeLinks& links, const JsonPath& path, Errors& errors) {
    switch (json.type()) {
        case Json::value_t::null: return Ref<Object>(Null::null());
        case Json::value_t::string: return str(json.get<std::string>());
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return numberFromJson(json, defaultCodeFor(json));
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
    if (json.contains("$number")) {
        const Json& v = json["$number"];
        const Json type = json.value("type", Json());
        if (json.size() != 2 || !type.is_string() || type.get<std::string>().size() != 1 || !v.is_number()) {
            errors.push_back({path.text(), "a typed number is {\"$number\": n, \"type\": \"c\"|\"i\"|\"q\"|\"f\"|\"d\"|...}"});
            return nullptr;
        }
        const char code = type.get<std::string>()[0];
        if (!Number::isRealCode(code) && !Number::isIntegerCode(code)) {
            errors.push_back({(path / "type").text(), "unknown number type \"" + shortened(type.get<std::string>()) + "\""});
            return nullptr;
        }
        return numberFromJson(v, code);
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
    for (const auto& item : json.items()) {
        Ref<Object> v = objectFromJson(item.value(), links, path / item.key(), errors);
        out->setObject(v ? v : Ref<Object>(Null::null()), item.key());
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

std::string base64Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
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
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return padding <= 2;
}

}  // namespace vx::description
