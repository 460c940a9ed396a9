// The nested data representation of Data dictionaries: writing and the checked reading.
#include "core/SingleNodeData.h"
#include "platform/Array.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Data.h"

namespace vx {

namespace {

constexpr const char* kInvalidType = "Invalid type inside Data dataRepresentation";

// Declared ahead because this function and representationOfValue call each other, once per nesting
// level.
Ref<DataBlock> representation(const Dictionary& dictionary, std::string_view label, int depth);

// Always gives an object, the placeholder if need be, so that each value keeps its position
// opposite its key.
Ref<Object> representationOfValue(Object* v, int depth) {
    if (auto* node = as<Quelcom>(v)) return make<DataBlock>(node->dataRepresentation());
    if (auto* s = as<String>(v)) return s->copy();
    // The outermost dictionary has depth 0 and the deepest one written has 64, which the reader
    // still accepts; a dictionary inside that one becomes "?".
    if (auto* nested = as<Dictionary>(v); nested && depth < Data::kMaxNesting)
        return make<Array>(std::vector<Ref<Object>>{representation(*nested, "Group", depth + 1)});
    return str("?");
}

Ref<DataBlock> representation(const Dictionary& dictionary, std::string_view label, int depth) {
    Array* keys = Data::keysOf(&dictionary);
    Array* values = Data::valuesOf(&dictionary);
    auto written = make<MutableArray>();
    if (values)
        for (const Ref<Object>& v : *values) written->addObject(representationOfValue(v.get(), depth));
    // A dictionary without either list is written with two empty ones, since the reader refuses an
    // absent list but accepts equal counts of 0.
    Ref<Object> keyList = keys ? Ref<Object>(keys) : Ref<Object>(make<Array>());
    Dictionary root{{str("Keys"), keyList}, {str("Values"), written}};

    TypedArchiver archiver;
    Ref<String> labelString = str(std::string(label));
    // The label must come first: the reading side decodes it before it asks for the dictionary.
    archiver.encodeObject(labelString.get());
    archiver.encodeRootObject(&root);
    return make<DataBlock>(archiver.data());
}

// Reading refuses the whole dictionary at the first fault; `why` says which.
struct Reader {
    std::string why;

    Ref<MutableDictionary> dictionary(TypedUnarchiver& coder, int depth) {
        if (depth > Data::kMaxNesting) return fail("nesting deeper than 64");
        Ref<Object> read = coder.decodeObject();
        auto* e = as<Dictionary>(read.get());
        if (!e) return fail("the root is not a dictionary");
        Array* keys = Data::keysOf(e);
        Array* values = Data::valuesOf(e);
        if (!keys || !values) return fail("keys or values missing");
        if (keys->count() != values->count()) return fail("keys and values of unequal length");
        for (const Ref<Object>& k : *keys)
            if (!as<String>(k.get())) return fail("a key is not a string");

        auto converted = make<MutableArray>();
        for (const Ref<Object>& w : *values) {
            Ref<Object> v = value(w.get(), depth);
            // The reason was already recorded where the value failed, so only the refusal is
            // passed up.
            if (!v) return nullptr;
            converted->addObject(std::move(v));
        }
        auto out = make<MutableDictionary>();
        out->setObject(converted, "Values");
        // The decoded key list is copied into a mutable one, to match the mutable list of
        // converted values.
        out->setObject(keys->mutableCopy(), "Keys");
        return out;
    }

    // Accepts the three written forms: a string as it is, a data block as a node, a list as a
    // nested dictionary. None means that the whole dictionary is refused.
    Ref<Object> value(Object* w, int depth) {
        if (as<String>(w)) return Ref<Object>(w);
        if (auto* block = as<DataBlock>(w)) {
            Ref<Quelcom> node;
            // Any standard exception is caught here, so a bad node costs only its own value,
            // whereas a damaged nested dictionary below refuses everything.
            try {
                node = Quelcom::initFromData(block->span());
            } catch (const std::exception&) {
                node = nullptr;
            }
            if (node) return node;
            // A node of a class this system lacks, or a damaged one, reads as the placeholder.
            vx::log("Data representation: a node could not be read; kept as ?");
            return str("?");
        }
        auto* list = as<Array>(w);
        if (!list) return fail(kInvalidType);
        // Only the last entry of the list is read; the writer puts in exactly one.
        auto* last = as<DataBlock>(list->lastObject());
        if (!last) return fail(list->empty() ? "an empty nested list" : kInvalidType);
        try {
            TypedUnarchiver nested(last->span());
            singleNodeData::keepToPlainValues(nested);
            Ref<Object> label = nested.decodeObject();
            if (!as<String>(label.get())) return fail("a nested dictionary without label");
            // The nested archive has its own unarchiver, so the depth is handed on to keep one
            // count across all of them. A dictionary inside one at depth 64 arrives as 65 and is
            // refused.
            return dictionary(nested, depth + 1);
        } catch (const ArchiveError& e) {
            return fail(std::string("a nested dictionary is damaged (") + e.what() + ")");
        }
    }

    // Keeps the first reason, so the innermost fault survives while the refusal travels outward.
    // Returning nullptr_t lets the same call serve methods with different Ref types.
    std::nullptr_t fail(std::string reason) {
        if (why.empty()) why = std::move(reason);
        return nullptr;
    }
};

}  // namespace

Ref<DataBlock> Data::dataRepresentationOfDic(const Dictionary& dictionary, std::string_view label) {
    return representation(dictionary, label, 0);
}

Ref<MutableDictionary> Data::readDictionary(TypedUnarchiver& coder) {
    Reader reader;
    Ref<MutableDictionary> dic;
    try {
        // If decoding throws, the assignment never happens and dic stays none, so both kinds of
        // failure reach the same log line. Exceptions other than ArchiveError pass on to the
        // caller.
        dic = reader.dictionary(coder, 0);
    } catch (const ArchiveError& e) {
        reader.fail(std::string("damaged (") + e.what() + ")");
    }
    if (!dic) vx::log("Data representation refused: " + reader.why);
    return dic;
}

}  // namespace vx
