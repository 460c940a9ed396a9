#pragma once
// Platform values written as JSON and read back: strings, numbers, lists and dictionaries as
// themselves; references to nodes and the values JSON has no form for as small tagged objects:
//   {"$ref": "id"}                  a node of the description
//   {"$node": {...}}                a node held only inside the value (a node entry of its own)
//   {"$number": 2.5, "type": "f"}   a number whose type code is not the one its JSON form reads as
//   {"$data": "base64"}             a block of bytes
//   {"$archive": "base64"}          any other value, as a typed archive of it
// A JSON integer reads as an "i" number ("q" past 32 bits), a JSON real as "d", true and false
// as "c" 1 and 0.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "description/DescriptionJson.h"
#include "platform/Ref.h"

namespace vx {
class Object;
class Quelcom;
}  // namespace vx

namespace vx::description {

// How nodes met inside values are written and read; the describer and the builder answer it.
class NodeLinks {
public:
    virtual ~NodeLinks() = default;
    // The identifier of a described node; empty when the node is not one of the description.
    virtual std::string idOf(const Quelcom* node) const = 0;
    // The node entry of a node that is not described on its own.
    virtual Json inlineNode(const Quelcom* node) const = 0;
    // The node of an identifier, or none (then an error is recorded by the caller).
    virtual Quelcom* nodeWithId(std::string_view id) const = 0;
    // A node made from an inline node entry, or none with errors recorded.
    virtual Ref<Quelcom> makeInlineNode(const Json& entry, const JsonPath& path, Errors& errors) = 0;
};

// For values that hold no nodes (settings): no node has an identifier, none can be made.
class NoNodeLinks : public NodeLinks {
public:
    std::string idOf(const Quelcom*) const override { return {}; }
    Json inlineNode(const Quelcom*) const override { return Json::object(); }
    Quelcom* nodeWithId(std::string_view) const override { return nullptr; }
    Ref<Quelcom> makeInlineNode(const Json&, const JsonPath&, Errors&) override { return nullptr; }
};

// Numbers as people write them: a float32 or float64 in the shortest form that reads back as the
// same value, and as an integer when it is one. JSON has no NaN nor infinities: those are
// {"real": "nan"}, {"real": "inf"} and {"real": "-inf"} (the form dump --json writes too).
Json floatJson(float v);
Json doubleJson(double v);
Json realJson(double v);
// Whether the JSON is the tagged form of a NaN or an infinity.
bool isRealJson(const Json& v);
// A JSON number, or the tagged form, as float32 / float64; false for any other kind, and for a
// finite number beyond float32's range (which would read as an infinity).
bool readFloat(const Json& v, float& out);
bool readDouble(const Json& v, double& out);
// Why a JSON value that reads as a number is no float32 ("" when it is one or is no number).
std::string floatRangeFault(const Json& v);

// Texts are bytes: a JSON string when they are UTF-8, else {"$bytes": "hex"} (two hexadecimal
// digits per byte), so that they build back the same.
Json textJson(std::string_view bytes);
// A JSON string or the {"$bytes": "hex"} form; false for any other kind.
bool readText(const Json& v, std::string& out);
bool isBytesJson(const Json& v);
// Keys of dictionaries (properties, settings, values) are JSON keys: one that is not UTF-8, or
// that begins with "$bytes:" itself, is written "$bytes:" and its bytes in hexadecimal.
std::string keyText(std::string_view bytes);
// The bytes of a key written by keyText (any other key is its own bytes).
std::string keyBytes(std::string_view key);

// A value of a property, a setting or a list.
Json objectToJson(const Object* object, const NodeLinks& links);
// None with an error at `path` when the JSON cannot be read (null reads as none without error).
Ref<Object> objectFromJson(const Json& json, NodeLinks& links, const JsonPath& path, Errors& errors);

// A node met inside a value: {"$ref": id} for a described node, else {"$node": entry}.
Json nodeToJson(const Quelcom* node, const NodeLinks& links);
// Whether the JSON is one of the tagged node forms.
bool isNodeJson(const Json& json);
// The node of {"$ref": id} or {"$node": entry}; none with an error otherwise.
Ref<Quelcom> nodeFromJson(const Json& json, NodeLinks& links, const JsonPath& path, Errors& errors);

std::string base64Encode(std::span<const uint8_t> bytes);
bool base64Decode(std::string_view text, std::vector<uint8_t>& out);

}  // namespace vx::description
