/*
 * Reads a typed archive generically and turns the decoded values into the plain tree that the text
 * and JSON forms print. All top-level groups are decoded first; then one Builder walks them in
 * stream order and pairs each value with its element of the type string. The Builder's sets of
 * seen objects and classes span the whole archive, so the groups must go through the same Builder
 * in order: that is what makes a later sight of an object a reference and cuts a class chain
 * short.
 */
#include "DumpModel.h"

#include <unordered_set>

#include "platform/ArchivedObject.h"
#include "platform/Class.h"
#include "platform/TypedStreamFormat.h"
#include "platform/TypedUnarchiver.h"

namespace vxtool {
namespace {

using vx::TypedValue;

// Walks the generic objects in stream order: the first sight of an object is where the stream has
// it in full, and a class seen before ends a chain as a reference, as the writer does.
class Builder {
public:
    // The owner and index say which archived object, and which of its groups, the values belong
    // to, so that value() can look up a link there. Top-level groups have no owner and pass null.
    DumpGroup group(const std::string& types, const std::vector<TypedValue>& values, const vx::ArchivedObject* owner,
                    size_t index) {
        DumpGroup g{types, {}};
        std::vector<std::string_view> elements;
        vx::ts::splitTypes(types, elements);
        // Numbers the scalar values of the whole group, nested ones included, while lists take no
        // number. A struct of an int and an object followed by another object gives 0, 1 and 2.
        size_t leaf = 0;
        for (size_t i = 0; i < values.size() && i < elements.size(); ++i)
            g.values.push_back(value(elements[i], values[i], owner, index, leaf));
        return g;
    }

private:
    DumpValue value(std::string_view type, const TypedValue& v, const vx::ArchivedObject* owner, size_t group,
                    size_t& leaf) {
        using Kind = DumpValue::Kind;
        DumpValue d;
        if (const auto* list = std::get_if<TypedValue::List>(&v.v)) {
            uint64_t count;
            std::string_view item;
            if (vx::ts::splitArray(type, count, item)) {
                d.kind = Kind::Array;
                for (const TypedValue& x : list->items) d.items.push_back(value(item, x, owner, group, leaf));
            } else {
                d.kind = Kind::Struct;
                const std::string_view fields = vx::ts::structFields(type);
                // Steps through the field types in line with the items: for the fields "i@d" the
                // three items get "i", "@" and "d".
                size_t pos = 0;
                for (const TypedValue& x : list->items) {
                    const size_t end = vx::ts::parseTypeElement(fields, pos).end;
                    d.items.push_back(value(fields.substr(pos, end - pos), x, owner, group, leaf));
                    pos = end;
                }
            }
            return d;
        }
        // Taken before the kind is known, so each scalar uses up one number, nil or not.
        const size_t here = leaf++;
        if (const auto* i = std::get_if<int64_t>(&v.v)) {
            const char c = type.front();
            // Integers of every width arrive as int64_t, so only the type letter tells how to
            // print them: the bits of -1 under 'Q' stand for 18446744073709551615.
            d.kind = c == 'C' || c == 'S' || c == 'I' || c == 'L' || c == 'Q' || c == 'B' ? Kind::Unsigned : Kind::Signed;
            d.integer = *i;
        } else if (const auto* r = std::get_if<double>(&v.v)) {
            d.kind = type.front() == 'f' ? Kind::Float : Kind::Double;
            d.real = *r;
        } else if (const auto* b = std::get_if<TypedValue::Bytes>(&v.v)) {
            d.kind = type.front() == '[' ? Kind::Bytes : Kind::String;
            d.text = b->bytes;
        } else if (const auto* s = std::get_if<TypedValue::CString>(&v.v)) {
            // A null C string leaves the kind at its default, Nil, and so do a null selector and a
            // null class below.
            if (s->text) d.kind = Kind::CString, d.text = *s->text;
        } else if (const auto* s = std::get_if<TypedValue::Selector>(&v.v)) {
            if (s->name) d.kind = Kind::Selector, d.text = *s->name;
        } else if (const auto* c = std::get_if<TypedValue::ClassValue>(&v.v)) {
            if (c->cls) {
                d.kind = Kind::Class;
                chain(c->cls, d);
            }
        } else if (std::holds_alternative<vx::Ref<vx::Object>>(v.v)) {
            vx::Object* o = v.asObject();
            // An object value may be empty although its owner knows a link for that group and
            // scalar; the link is then shown in its place. Without one the value stays Nil.
            if (!o && owner) o = owner->linkAt(group, here);
            if (o) object(*o, d);
        }
        return d;
    }

    void object(vx::Object& o, DumpValue& d) {
        auto* a = vx::as<vx::ArchivedObject>(&o);
        // An object that is not an ArchivedObject has no reference number and gets -1; only its
        // class chain is shown.
        d.integer = a ? a->referenceNumber() : -1;
        // The object enters the set before its groups are walked, so one that leads back to itself
        // ends in a reference instead of endless recursion.
        if (!objects_.insert(&o).second) {
            d.kind = DumpValue::Kind::Reference;
            return;
        }
        d.kind = DumpValue::Kind::Object;
        chain(a ? a->archivedClass() : &o.classForArchiver(), d);
        if (!a) return;
        for (size_t g = 0; g < a->groups().size(); ++g)
            d.groups.push_back(group(a->groups()[g].types, a->groups()[g].values, a, g));
    }

    void chain(const vx::Class* c, DumpValue& d) {
        for (; c; c = c->superclass()) {
            // The superclasses of a seen class were recorded along with it, so the chain can stop
            // there. After A : B : Object, a class C derived from B lists only C and ends in B.
            if (!classes_.insert(c).second) {
                d.chainEndsIn = c->name();
                return;
            }
            d.classes.emplace_back(c->name(), c->version());
        }
    }

    std::unordered_set<const vx::Object*> objects_;
    std::unordered_set<const vx::Class*> classes_;
};

}  // namespace

DumpArchive readDumpArchive(std::span<const uint8_t> data) {
    vx::TypedUnarchiver reader(data);
    reader.setGenericReading(true);
    DumpArchive archive;
    archive.streamerVersion = reader.streamerVersion();
    archive.bigEndian = reader.isBigEndian();
    archive.systemVersion = reader.systemVersion();
    // Keep the objects alive until the tree is built: references point into them.
    std::vector<std::pair<std::string, std::vector<TypedValue>>> groups;
    while (!reader.atEnd()) {
        std::string types;
        auto values = reader.decodeAnyGroup(&types);
        groups.emplace_back(std::move(types), std::move(values));
    }
    Builder builder;
    for (const auto& [types, values] : groups) archive.groups.push_back(builder.group(types, values, nullptr, 0));
    return archive;
}

}  // namespace vxtool
