// Archives of containers: the explicit container's content in documents (whole and partial), and
// the explicit data form "Container-1" that copies values.
#include "collections/CollectionsTestSupport.h"
#include "platform/Array.h"
#include "platform/DataBlock.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "values/Parameter.h"

using namespace vx;
using vxtest::members;
using vxtest::named;

namespace {

// Nodes here are built without any document; the suite set-up inherited from CollectionsTest
// registers the collection and value classes that the archives are read back with.
class ContainerArchiveTest : public vxtest::CollectionsTest {};

// Names come out in content order with repeats kept, so comparing against a list checks the order
// of members as well as their presence.
std::vector<std::string> namesOf(const Container& c) {
    std::vector<std::string> out;
    for (Quelcom* m : members(c)) out.push_back(m->nameText());
    return out;
}

TEST_F(ContainerArchiveTest, ExplicitContainersReadBackTheSameGraph) {
    // All holds a, an explicit container sub (holding b and a) and b; b is drawn in sub.
    Ref<ExplicitContainer> all = make<ExplicitContainer>(), sub = make<ExplicitContainer>();
    all->setName("All");
    sub->setName("sub");
    Ref<Quelcom> a = named("a"), b = named("b");
    all->addObject(a.get());
    all->addObject(sub.get());
    sub->addObject(b.get());
    sub->addObject(a.get());
    all->addObject(b.get());
    // Fathers are set apart from membership because a and b each sit in two containers: whereUsed
    // can list both holders, while father names just one.
    a->setFather(all.get());
    sub->setFather(all.get());
    b->setFather(sub.get());

    // Writing and reading each use their own fallback context, so node identity can only come from
    // the bytes.
    Ref<ExplicitContainer> back = vxtest::unarchive<ExplicitContainer>(vxtest::archive(all.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(namesOf(*back), (std::vector<std::string>{"a", "sub", "b"}));
    auto* sub2 = as<ExplicitContainer>(back->objertAtIndex(1));
    ASSERT_TRUE(sub2);
    EXPECT_EQ(namesOf(*sub2), (std::vector<std::string>{"b", "a"}));
    Quelcom* a2 = back->objertAtIndex(0);
    Quelcom* b2 = back->objertAtIndex(2);
    // One node per identity, with its links.
    EXPECT_EQ(sub2->objertAtIndex(0), b2);
    EXPECT_EQ(sub2->objertAtIndex(1), a2);
    // The order matters: a was added to all before sub, whereas b went into sub first, so the two
    // expected lists are reversed.
    EXPECT_EQ(a2->whereUsed(), (std::vector<Quelcom*>{back.get(), sub2}));
    EXPECT_EQ(b2->whereUsed(), (std::vector<Quelcom*>{sub2, back.get()}));
    EXPECT_EQ(b2->father(), sub2);
    EXPECT_EQ(a2->father(), back.get());
    EXPECT_EQ(sub2->whereUsed(), std::vector<Quelcom*>{back.get()});
}

TEST_F(ContainerArchiveTest, APartialArchiveListsOnlyTheMembersInsideTheScope) {
    Ref<ExplicitContainer> c = make<ExplicitContainer>();
    Ref<Quelcom> in = named("in"), out = named("out");
    c->addObject(in.get());
    c->addObject(out.get());
    // The set names the container itself and one of its two members. It is given to the writing
    // context only; reading uses a fresh one, so the missing member was already dropped from the
    // bytes.
    NodeSet scope{c.get(), in.get()};
    NodeCoderContext context;
    context.setScope(&scope);
    Ref<ExplicitContainer> back = vxtest::unarchive<ExplicitContainer>(vxtest::archive(c.get(), &context));
    ASSERT_TRUE(back);
    EXPECT_EQ(namesOf(*back), std::vector<std::string>{"in"});
    EXPECT_EQ(back->objertAtIndex(0)->whereUsed(), std::vector<Quelcom*>{back.get()});
}

TEST_F(ContainerArchiveTest, APlainContainerWritesOnlyTheNodeFrame) {
    Ref<Container> c = make<Container>();
    c->setName("computed");
    // The temporary reference ends with this statement, leaving the container to keep the member.
    c->addObject(named("member").get());
    Ref<Container> back = vxtest::unarchive<Container>(vxtest::archive(c.get()));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isKindOf<ExplicitContainer>());
    EXPECT_EQ(back->nameText(), "computed");
    EXPECT_EQ(back->count(), 0u);  // the operation computes it again
}

TEST_F(ContainerArchiveTest, ContentThatIsNotAListOfNodesIsLeftOut) {
    // A container whose content slot holds a list of a string and a node.
    struct Forged : public ExplicitContainer {
        // Calling the Quelcom encoder directly skips the ExplicitContainer one, so the list
        // written next lands where the reader expects the content.
        void encodeWithCoder(TypedArchiver& coder) const override {
            Quelcom::encodeWithCoder(coder);
            Ref<MutableArray> list = make<MutableArray>();
            list->addObject(str("stray"));
            list->addObject(node);
            coder.encodeObject(list.get());
        }
        // The archive records ExplicitContainer as the class, so its own decoding runs on the
        // forged content and Forged needs no registration.
        const Class& classForArchiver() const override { return ExplicitContainer::staticClass(); }
        Ref<Quelcom> node = named("kept");
    };
    Ref<Forged> forged = make<Forged>();
    LogCapture logs;
    Ref<ExplicitContainer> back = vxtest::unarchive<ExplicitContainer>(vxtest::archive(forged.get()));
    ASSERT_TRUE(back);
    // The node comes after the string in the list, so finding it shows that one bad entry is
    // skipped without ending the read.
    EXPECT_EQ(namesOf(*back), std::vector<std::string>{"kept"});
    EXPECT_TRUE(logs.contains("ExplicitContainer content holds a NSString: left out"));
}

TEST_F(ContainerArchiveTest, TheExplicitDataFormRebuildsMembersInOrder) {
    Ref<ExplicitContainer> c = make<ExplicitContainer>();
    c->addObject(Parameter::withValue(2.5f).get());
    Ref<Container> nested = make<Container>();
    nested->addObject(Parameter::withValue(-1.0f).get());
    c->addObject(nested.get());
    c->addObject(Parameter::withValue(7.0f).get());

    const std::vector<uint8_t> data = c->dataRepresentation();
    // The header names "Container-1" for explicit containers too.
    TypedUnarchiver reader(data);
    // This reader takes just the header string; initFromData below starts again from the whole
    // data.
    Ref<Object> header = reader.decodeObject();
    ASSERT_TRUE(as<String>(header.get()));
    EXPECT_EQ(as<String>(header.get())->utf8(), "Container-1");

    Ref<Quelcom> back = Quelcom::initFromData(data);
    auto* copy = as<Container>(back.get());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isKindOf<ExplicitContainer>());
    ASSERT_EQ(copy->count(), 3u);
    // Exact comparison works because 2.5, -1 and 7 have exact float representations.
    EXPECT_EQ(as<Parameter>(copy->objertAtIndex(0))->value(), 2.5f);
    auto* nested2 = as<Container>(copy->objertAtIndex(1));
    ASSERT_TRUE(nested2 && nested2->count() == 1);
    EXPECT_EQ(as<Parameter>(nested2->objertAtIndex(0))->value(), -1.0f);
    EXPECT_EQ(as<Parameter>(copy->objertAtIndex(2))->value(), 7.0f);
    EXPECT_EQ(copy->objertAtIndex(0)->whereUsed(), std::vector<Quelcom*>{copy});
}

TEST_F(ContainerArchiveTest, VersionZeroDataReadsNoMembers) {
    TypedArchiver writer;
    writer.encodeObject(str("Container-0").get());
    Ref<MutableArray> list = make<MutableArray>();
    // The entry is valid parameter data, so the count of zero below comes from the version in the
    // header and not from a broken member.
    list->addObject(make<DataBlock>(Parameter::withValue(1.0f)->dataRepresentation()));
    writer.encodeObject(list.get());
    Ref<Quelcom> back = Quelcom::initFromData(writer.data());
    auto* c = as<Container>(back.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->count(), 0u);
}

TEST_F(ContainerArchiveTest, DeeplyNestedDataIsCutOff) {
    // Data from a peer may nest containers without end: past the limit the members are left out.
    std::vector<uint8_t> data = Parameter::withValue(1.0f)->dataRepresentation();
    // Each pass wraps the previous data as the sole member of a new container, so the parameter
    // ends up inside kMaxExplicitDepth + 5 containers.
    for (int depth = 0; depth < Container::kMaxExplicitDepth + 5; ++depth) {
        TypedArchiver writer;
        writer.encodeObject(str("Container-1").get());
        Ref<MutableArray> list = make<MutableArray>();
        list->addObject(make<DataBlock>(data));
        writer.encodeObject(list.get());
        data = writer.data();
    }
    LogCapture logs;
    Ref<Quelcom> back = Quelcom::initFromData(data);
    ASSERT_TRUE(back);
    int depth = 0;
    // Follows first members down until one is not a container. With a limit of N, N + 5 containers
    // were written and N + 1 remain, the outermost being level 0 and the innermost, at level N,
    // being empty; without the cut the walk would count N + 5 and stop at the parameter.
    for (Quelcom* n = back.get(); auto* c = as<Container>(n); n = c->objertAtIndex(0)) ++depth;
    EXPECT_EQ(depth, Container::kMaxExplicitDepth + 1);
    EXPECT_TRUE(logs.contains("nested deeper than"));
}

}  // namespace
