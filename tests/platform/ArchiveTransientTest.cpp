// Objects a reader only looks at are let go once it is read, and made again, the same, when the
// archive refers back to them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Set.h"
#include "platform/String.h"

using namespace vx;
using vxtest::ArchTestNode;
using vxtest::hexOf;

namespace vxtest {

// Reads one object as a transient link and keeps only its class name.
class ArchTestLooker : public Object {
    VX_OBJECT(ArchTestLooker)
public:
    Ref<Object> shown;  // written
    std::string seen;   // read
    void encodeWithCoder(TypedArchiver& c) const override { c.encodeObject(shown); }
    void initWithCoder(TypedUnarchiver& c) override {
        Object* o = c.decodeTransientObjectLink();
        seen = o ? o->isa().name() : "nil";
    }
};

// Notes how many objects the reader had let go when it came to this one.
class ArchTestCounter : public Object {
    VX_OBJECT(ArchTestCounter)
public:
    size_t letGo = SIZE_MAX;
    void initWithCoder(TypedUnarchiver& c) override { letGo = c.objectsLetGo(); }
};

VX_DEFINE_CLASS(ArchTestLooker, Object, 0)
VX_DEFINE_CLASS(ArchTestCounter, Object, 0)

}  // namespace vxtest

namespace {

using vxtest::ArchTestCounter;
using vxtest::ArchTestLooker;

Ref<Object> node(const std::string& name) {
    auto n = make<ArchTestNode>();
    n->name = name;
    return n;
}

Ref<Object> looker(Ref<Object> shown) {
    auto l = make<ArchTestLooker>();
    l->shown = std::move(shown);
    return l;
}

struct Shape {
    const char* name;
    std::function<Ref<Object>()> make;
    size_t letGo;  // by one look at it (a dictionary goes with its string keys)
    // One of its members (a key of a dictionary), for references to it from outside.
    std::function<Ref<Object>(const Ref<Object>&)> member;
};

std::vector<Shape> shapes() {
    auto firstKey = [](const Ref<Object>& d) { return Ref<Object>(as<Dictionary>(d.get())->keyAt(0)); };
    auto firstItem = [](const Ref<Object>& a) { return as<Array>(a.get())->objects().front(); };
    auto firstMember = [](const Ref<Object>& s) { return Ref<Object>(as<Set>(s.get())->objectAt(0)); };
    return {
        {"operand table",
         [] {
             auto d = make<MutableDictionary>();
             d->setObject(node("a"), "Reference parameter");
             d->setObject(node("b"), "Linear factor");
             d->setObject(node("c"), "Affine modifier");
             return Ref<Object>(d);
         },
         4, firstKey},
        {"immutable dictionary", [] { return Ref<Object>(make<Dictionary>(std::initializer_list<std::pair<Ref<Object>, Ref<Object>>>{{str("k"), node("v")}})); }, 2, firstKey},
        {"dictionary of four entries (kept)",
         [] {
             auto d = make<MutableDictionary>();
             for (const char* k : {"w", "x", "y", "z"}) d->setObject(node(k), k);
             return Ref<Object>(d);
         },
         0, firstKey},
        {"empty list", [] { return Ref<Object>(make<MutableArray>()); }, 1, nullptr},
        {"list of one", [] { return Ref<Object>(make<MutableArray>(std::vector<Ref<Object>>{node("p")})); }, 1, firstItem},
        {"list of three, one twice",
         [] {
             Ref<Object> p = node("p");
             return Ref<Object>(make<Array>(std::vector<Ref<Object>>{p, node("q"), p}));
         },
         1, firstItem},
        {"set", [] { return Ref<Object>(make<Set>(std::initializer_list<Ref<Object>>{node("s"), node("t")})); }, 1, firstMember},
        {"empty mutable set", [] { return Ref<Object>(make<MutableSet>()); }, 1, nullptr},
        {"counted set of one member",
         [] {
             auto s = make<CountedSet>();
             s->addObject(node("u"), 3);
             return Ref<Object>(s);
         },
         1, firstMember},
        {"counted set with a large count",
         [] {
             auto s = make<CountedSet>();
             s->addObject(node("u"), 300);
             s->addObject(node("v"), 1);
             return Ref<Object>(s);
         },
         1, firstMember},
        {"a string (not a collection: kept)", [] { return Ref<Object>(str("alone")); }, 0, nullptr},
    };
}

using Look = std::function<Ref<Object>(const Ref<Object>&)>;

struct Order {
    const char* name;
    // The root list, given the object looked at, one of its members and what makes a look at it.
    std::function<std::vector<Ref<Object>>(const Ref<Object>&, const Ref<Object>&, const Look&)> items;
    bool lookedAtFirst;  // false: the list holds it before the look (nothing is let go)
};

std::vector<Order> orders() {
    return {
        {"looked at only", [](auto& t, auto&, auto& looker) { return std::vector<Ref<Object>>{looker(t), make<ArchTestCounter>()}; }, true},
        {"then referred to twice",
         [](auto& t, auto&, auto& looker) { return std::vector<Ref<Object>>{looker(t), make<ArchTestCounter>(), t, t}; }, true},
        {"then its member, then itself",
         [](auto& t, auto& m, auto& looker) {
             std::vector<Ref<Object>> v{looker(t), make<ArchTestCounter>()};
             if (m) v.push_back(m);
             v.push_back(t);
             return v;
         },
         true},
        {"looked at twice", [](auto& t, auto&, auto& looker) { return std::vector<Ref<Object>>{looker(t), make<ArchTestCounter>(), looker(t), t}; }, true},
        {"held before the look", [](auto& t, auto&, auto& looker) { return std::vector<Ref<Object>>{t, looker(t), make<ArchTestCounter>()}; }, false},
    };
}

TEST(ArchiveTransient, ObjectsLookedAtAreLetGoAndMadeAgainTheSame) {
    vxtest::registerArchiveTestClasses();
    for (const Shape& shape : shapes())
        for (const Order& order : orders()) {
            SCOPED_TRACE(std::string(shape.name) + ", " + order.name);
            const Ref<Object> t = shape.make();
            const std::string className = t->isa().name();
            const Ref<Object> member = shape.member ? shape.member(t) : nullptr;
            const auto root = make<Array>(order.items(t, member, looker));
            const std::vector<uint8_t> bytes = TypedArchiver::archivedDataWithRootObject(root.get());
            // Read back, the looks keep nothing.
            const auto expected = make<Array>(order.items(t, member, [](auto&) { return looker(nullptr); }));

            std::string error;
            const Ref<Object> read = TypedUnarchiver::unarchiveObjectWithData(bytes, &error);
            ASSERT_TRUE(read) << error;
            const auto& items = as<Array>(read.get())->objects();
            for (const Ref<Object>& item : items) {
                if (auto* l = as<ArchTestLooker>(item.get())) {
                    EXPECT_EQ(l->seen, className);
                }
                if (auto* c = as<ArchTestCounter>(item.get())) {
                    EXPECT_EQ(c->letGo, order.lookedAtFirst ? shape.letGo : 0u);
                }
            }
            // What is made again stands for the object everywhere: the same classes, contents and
            // sharing write the same bytes.
            EXPECT_EQ(hexOf(TypedArchiver::archivedDataWithRootObject(read.get())),
                      hexOf(TypedArchiver::archivedDataWithRootObject(expected.get())));
        }
}

}  // namespace
