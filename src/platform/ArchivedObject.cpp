/*
 * Reads an object's groups without knowing its class and writes them back with the same types.
 * References to objects still being read are taken out of the values into links_ on reading and
 * put back on writing. Both directions number the values through forEachLeaf(), so they must walk
 * the groups alike.
 */
#include "platform/ArchivedObject.h"

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

VX_DEFINE_ABSTRACT_CLASS_NAMED(ArchivedObject, "ArchivedObject", Object, 0)

namespace {

// Visits the non-list values of a group in order with their leaf numbers.
template <class Values, class F>
void forEachLeaf(Values& values, size_t& leaf, F&& f) {
    // A list takes no number itself and its items continue the count: a value, a list of two and a
    // value are numbered 0, 1, 2, 3.
    for (auto& v : values) {
        if (auto* list = std::get_if<TypedValue::List>(&v.v))
            forEachLeaf(list->items, leaf, f);
        else
            f(v, leaf++);
    }
}

}  // namespace

Object* ArchivedObject::linkAt(size_t group, size_t leaf) const noexcept {
    for (const Link& l : links_)
        if (l.group == group && l.leaf == leaf) return l.target;
    return nullptr;
}

const Class& ArchivedObject::classForArchiver() const { return class_ ? *class_ : Object::staticClass(); }

void ArchivedObject::encodeWithCoder(TypedArchiver& coder) const {
    for (size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        bool linked = false;
        for (const Link& l : links_) linked |= l.group == g;
        if (!linked) {
            coder.encodeValues(group.types, group.values);
            continue;
        }
        // The links are filled into a copy, so the stored values never own their targets. The
        // targets must still be alive here.
        std::vector<TypedValue> values = group.values;
        size_t leaf = 0;
        forEachLeaf(values, leaf, [&](TypedValue& v, size_t n) {
            if (Object* target = linkAt(g, n)) v = TypedValue::object(Ref<Object>(target));
        });
        coder.encodeValues(group.types, values);
    }
}

void ArchivedObject::initWithCoder(TypedUnarchiver& coder) {
    while (!coder.atEndOfObject()) {
        Group group;
        group.values = coder.decodeAnyGroup(&group.types);
        size_t leaf = 0;
        forEachLeaf(group.values, leaf, [&](TypedValue& v, size_t n) {
            Object* o = v.asObject();
            if (o && coder.isBeingDecoded(o)) {
                // The group is appended only after this walk, so groups_.size() is already the
                // index it will have.
                links_.push_back({groups_.size(), n, o});
                v = TypedValue::object(nullptr);
            }
        });
        groups_.push_back(std::move(group));
    }
}

std::string ArchivedObject::description() const {
    std::string s = "<archived";
    for (const Class* c = class_; c; c = c->superclass()) s += " " + c->name() + " v" + std::to_string(c->version());
    return s + ">";
}

}  // namespace vx
