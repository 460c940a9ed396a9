// Node, operation and couple frames: round trips of graphs, conditional operands, partial and
// compact archives, older versions, placeholders and damaged data.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "core/CoreStandIns.h"
#include "core/NodeCoderContext.h"
#include "core/UnknownOperation.h"
#include "core/UnknownQuelcom.h"
#include "core/VXResourceInfo.h"
#include "core/Vignette.h"
#include "files/NodeArchive.h"
#include "platform/Clock.h"
#include "platform/Dictionary.h"
#include "platform/Set.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/URL.h"

using namespace coretest;

namespace {

// The map holds raw pointers, so the vector of Refs passed in must outlive it. If two nodes share
// a name, the later one replaces the earlier. Looking up a missing name with m["..."] inserts a
// null pointer instead of failing, which is why the tests assert the entries before they follow
// them.
std::map<std::string, Quelcom*> byName(const std::vector<Ref<Quelcom>>& nodes) {
    std::map<std::string, Quelcom*> m;
    for (const Ref<Quelcom>& n : nodes) m[n->nameText()] = n.get();
    return m;
}

// Deletes what a read produced (users and couples hold each other).
struct ReadBack {
    // The destructor body runs before these members are destroyed, so the Refs in nodes and in the
    // context's depot are still held while the links between the nodes are taken apart.
    std::vector<Ref<Quelcom>> nodes;
    NodeCoderContext context;
    std::string error;
    ~ReadBack() {
        // The depot is walked rather than nodes, so a node that the context registered but the
        // result does not list is taken down as well.
        for (const Ref<Quelcom>& n : context.depot()) n->deleteQuelcomNoUpdate();
    }
    void read(const std::vector<uint8_t>& bytes) { nodes = unarchiveNodes(bytes, context, &error); }
};

// Graph shared by several tests. B's operation uses A under X, under Y and in row 0 of Rows, and C
// in row 2, so B counts three times among A's users and once among C's. K contains A and is also
// its father, and Extra has B as its special link. The pointers are borrowed from g and are valid
// as long as this object lives.
struct SampleGraph {
    Graph g;
    TestValue* a = nullptr;
    TestValue* c = nullptr;
    Quelcom* b = nullptr;
    Quelcom* extra = nullptr;
    TestContainer* k = nullptr;
    ProbeOp* bop = nullptr;

    SampleGraph() {
        auto av = make<TestValue>();
        av->value = 1.5f;
        av->setName("A");
        // The inhibitor and the log phrase are set so that a round trip can tell them apart: the
        // first must come back, the second must not.
        av->setDrawingInhibitor(true);
        av->logPhrase("old trouble");
        a = static_cast<TestValue*>(g.add(av));
        auto cv = make<TestValue>();
        cv->value = -4.0f;
        cv->setName("C");
        c = static_cast<TestValue*>(g.add(cv));
        b = g.add(makeProbe("B", {"X", "Y", "Rows"}, &bop));
        // Rows is made a row key and given three rows, of which 0 and 2 are connected below. Row 1
        // stays empty on purpose: an archive that closed the gap would bring C back at index 1
        // instead of 2.
        bop->coupleForKey("Rows")->makeRowKey();
        for (size_t i = 0; i < 3; ++i) bop->insertRow("Rows", i);
        bop->connect(a, "X");
        bop->connect(a, "Y");
        bop->connect(a, 0, "Rows");
        bop->connect(c, 2, "Rows");
        bop->setFlavor(7);
        bop->setDebugState(2);
        auto info = make<VXResourceInfo>();
        info->setURL(make<URL>("file:///tmp/interface.ui").get());
        bop->setResourceInfo(info.get());
        auto kk = make<TestContainer>();
        kk->setName("K");
        k = static_cast<TestContainer*>(g.add(kk));
        // Containment and fatherhood are two separate links. The first is read back through
        // whereUsed(), the second through father(), so both have to be made here.
        k->addObject(a);
        a->setFather(k);
        extra = g.add(makeConstant("Extra"));
        extra->setSpecialLink(b);
    }
    std::vector<Quelcom*> all() const { return {a, b, c, k, extra}; }
};

}  // namespace

// Writes the five nodes, reads them into a fresh context and compares the links from both ends:
// the operands seen from B's operation, and the users seen from A and C.
TEST(NodeFrame, GraphRoundTripKeepsLinksCountsValuesAndProperties) {
    SampleGraph s;
    NodeCoderContext writing;
    const std::vector<uint8_t> bytes = archiveNodes(s.all(), writing);
    std::vector<std::string> classes;
    // The writing context gathers the classes it met. The check below looks for a subset, so
    // further classes in the repository do not make it fail.
    for (const Class* c : writing.repository()) classes.push_back(c->name());
    for (const char* expected : {"CoreTestValue", "Quelcom", "CoreTestProbe", "CoreTestContainer"})
        EXPECT_NE(std::find(classes.begin(), classes.end(), expected), classes.end()) << expected;

    // Taken after the sample was built and before the read. A date of birth at or after this
    // moment therefore has to come from reading, since one restored from the archive would be
    // older.
    const double before = secondsSinceReferenceDate();
    ReadBack r;
    r.read(bytes);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.nodes.size(), 5u);
    EXPECT_EQ(r.context.depot().size(), 5u);
    auto m = byName(r.nodes);
    auto* a = dynamic_cast<TestValue*>(m["A"]);
    auto* c = dynamic_cast<TestValue*>(m["C"]);
    Quelcom* b = m["B"];
    Quelcom* k = m["K"];
    // A missing name gives null and dynamic_cast of null is null again, so this one assertion
    // covers both absent nodes and nodes of the wrong class.
    ASSERT_TRUE(a && c && b && k && m["Extra"]);
    // 1.5 and -4 have exact binary forms, so the floats can be compared without a tolerance.
    EXPECT_EQ(a->value, 1.5f);
    EXPECT_EQ(c->value, -4.0f);
    EXPECT_TRUE(a->drawingInhibitor());
    EXPECT_EQ(a->log(), nullptr);  // logs are not carried over
    EXPECT_GE(a->dateOfBirth(), before);
    EXPECT_TRUE(a->regular());
    EXPECT_STREQ(a->cl(), "CoreTestValue");

    auto* op = dynamic_cast<ProbeOp*>(b->operation());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->representant(), b);
    EXPECT_EQ(op->keys(), (std::vector<std::string>{"X", "Y", "Rows"}));
    EXPECT_EQ(op->operandForKey("X"), a);
    EXPECT_EQ(op->directOperandForKey("Y"), a);
    EXPECT_EQ(op->directOperandForKey("Rows", 0), a);
    // The empty row keeps its place between the two connected ones.
    EXPECT_EQ(op->directOperandForKey("Rows", 1), nullptr);
    EXPECT_EQ(op->directOperandForKey("Rows", 2), c);
    EXPECT_EQ(op->flavor(), 7u);
    EXPECT_EQ(op->debugState(), 2u);
    ASSERT_NE(op->resourceInfo(), nullptr);
    ASSERT_NE(op->resourceInfo()->url(), nullptr);
    EXPECT_EQ(op->resourceInfo()->url()->absoluteString(), "file:///tmp/interface.ui");
    EXPECT_GE(op->definitions, 1);  // reading defines the operation
    EXPECT_EQ(op->currentExtensionCount(), 0u);

    // X, Y and row 0 make three uses of A by B; a reader that stored users as a plain set would
    // give 1 here.
    EXPECT_EQ(a->builtOnMeAsCountedSet().countFor(b), 3u);
    EXPECT_EQ(c->builtOnMeAsCountedSet().countFor(b), 1u);
    // The same count is asked for through reciproqueBuiltOnMe(), which has to agree with the
    // stored counted set.
    EXPECT_EQ(a->reciproqueBuiltOnMe().countFor(b), 3u);
    EXPECT_EQ(a->father(), k);
    EXPECT_EQ(a->whereUsed(), std::vector<Quelcom*>{k});
    EXPECT_EQ(m["Extra"]->specialLink(), b);
    EXPECT_EQ(b->father(), nullptr);

    // Written again, the graph reads back the same once more.
    NodeCoderContext again;
    // The source is now the nodes that were read, not the sample, so whatever the first read left
    // incomplete shows up here.
    ReadBack r2;
    r2.read(archiveNodes({a, b, c, k, m["Extra"]}, again));
    auto m2 = byName(r2.nodes);
    EXPECT_EQ(m2["A"]->builtOnMeAsCountedSet().countFor(m2["B"]), 3u);
    EXPECT_EQ(m2["B"]->operation()->directOperandForKey("Rows", 2), m2["C"]);
}

// B is written without the nodes it uses. Its couples mention A and C but do not pull them into
// the archive, so the operands read back as null while keys and rows remain.
TEST(NodeFrame, OperandsWrittenByNothingElseReadBackMissing) {
    SampleGraph s;
    NodeCoderContext writing;
    ReadBack r;
    r.read(archiveNodes({s.b}, writing));
    ASSERT_EQ(r.nodes.size(), 1u);
    Operation* op = r.nodes[0]->operation();
    EXPECT_EQ(op->directOperandForKey("X"), nullptr);
    EXPECT_EQ(op->directOperandForKey("Rows", 0), nullptr);
    EXPECT_EQ(op->operandForKey("Rows", 2), nullptr);
    EXPECT_EQ(op->coupleForKey("Rows")->rowCount(), 3u);  // row lists are always written
    // One entry in the depot confirms that neither A nor C was created as a side effect of reading
    // B.
    EXPECT_EQ(r.context.depot().size(), 1u);
}

TEST(NodeFrame, PartialArchivesDropLinksLeavingTheScope) {
    SampleGraph s;
    ProbeOp* outsideOp = nullptr;
    Quelcom* outside = s.g.add(makeProbe("Outside", {"In"}, &outsideOp));
    // A now has a user outside the scope next to B, which is inside it, so the list of users has
    // to be filtered rather than kept or dropped as a whole.
    outsideOp->connect(s.a, "In");
    NodeSet scope{s.a, s.b};
    NodeCoderContext writing;
    // The context is given the address of the set, so scope has to stay alive during the writing,
    // and it has to be set before archiveNodes runs.
    writing.setScope(&scope);
    ReadBack r;
    r.read(archiveNodes({s.a, s.b}, writing));
    auto m = byName(r.nodes);
    ASSERT_TRUE(m["A"] && m["B"]);
    // The sample set this flag on A, so false here means that the partial archive did not carry
    // it.
    EXPECT_FALSE(m["A"]->drawingInhibitor());
    // B appears once although it uses A three times: builtOnMe() lists distinct users, while the
    // counts are in the counted set.
    EXPECT_EQ(m["A"]->builtOnMe(), std::vector<Quelcom*>{m["B"]});
    // K is both father and container of A and lies outside the scope, so both links have to go.
    EXPECT_EQ(m["A"]->father(), nullptr);
    EXPECT_TRUE(m["A"]->whereUsed().empty());
    EXPECT_EQ(r.context.depot().size(), 2u);  // Outside, K and C stay out
    (void)outside;
}

TEST(NodeFrame, VignettesAreReadAndLeftOutOfCompactArchives) {
    SampleGraph s;
    auto v = make<Vignette>();
    v->setName("V");
    v->setRepresentant(s.a);
    // The vignette is tied to A from both sides by hand: it knows A as its representant, and A
    // knows it as a user.
    s.a->isOperandOf(v.get());
    s.g.add(v);

    NodeCoderContext full;
    ReadBack r;
    r.read(archiveNodes({s.a, s.b, v.get()}, full));
    auto m = byName(r.nodes);
    auto* rv = dynamic_cast<Vignette*>(m["V"]);
    ASSERT_NE(rv, nullptr);
    EXPECT_EQ(rv->representant(), m["A"]);
    EXPECT_TRUE(m["A"]->builtOnMeAsCountedSet().contains(rv));
    EXPECT_EQ(rv->operation()->operands(), std::vector<Quelcom*>{m["A"]});

    // The flavour is chosen when the context is made. V is still a user of A at this point, so the
    // compact archive has to drop that link itself; leaving V out of the node list would not be
    // enough.
    NodeCoderContext compact(NodeCoderContext::kCompactFlavour);
    EXPECT_TRUE(compact.isCompact());
    ReadBack rc;
    rc.read(archiveNodes({s.a, s.b}, compact));
    auto mc = byName(rc.nodes);
    EXPECT_EQ(mc["A"]->builtOnMe(), std::vector<Quelcom*>{mc["B"]});
    for (const Ref<Quelcom>& n : rc.context.depot()) EXPECT_FALSE(n->isVignette());
}

namespace {

// Nodes and operations written the way older versions wrote them.
const Class& oldChain(const char* name, const char* base, int baseVersion, const Class& root) {
    // Builds a class chain with chosen version numbers, for the archiver to record instead of the
    // present ones. With "CoreTestOldNode", "Quelcom" and 1, the chain is CoreTestOldNode at
    // version 0, then Quelcom at version 1, then the root.
    return Class::placeholder(name, 0, &Class::placeholder(base, baseVersion, &root));
}

// Writes an old layout but has no decoder of its own, so what is tested on the way back is the
// reading code it inherits from Quelcom.
class OldNode : public Quelcom {
public:
    static const Class& staticClass() {
        // The class object is built on the first call of this function. A test that reads the name
        // from an archive calls it beforehand.
        static const Class c("CoreTestOldNode", &Quelcom::staticClass(), 0, &makeObject<OldNode>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    const Class& classForArchiver() const override {
        return oldChain("CoreTestOldNode", "Quelcom", 1, Object::staticClass());
    }
    // The frame of version 1: no special link.
    void encodeWithCoder(TypedArchiver& coder) const override {
        // The order and types of these calls are the layout itself. Changing one of them would no
        // longer reproduce version 1, and the reader would take one field for another.
        coder.encodeObject(operation());
        coder.encodeObject(objDicIfAny());
        coder.encodeChar(0);
        coder.encodeObject(make<CountedSet>().get());
        coder.encodeObject(father());
        coder.encodeObject(nullptr);
    }
};

// In C++ this derives from ProbeOp, but its class object names Operation as the base, so the
// recorded chain has no probe level between the two.
class OldOp : public ProbeOp {
public:
    static const Class& staticClass() {
        static const Class c("CoreTestOldOp", &Operation::staticClass(), 0, &makeObject<OldOp>);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    const Class& classForArchiver() const override {
        return oldChain("CoreTestOldOp", "Operation", 0, Object::staticClass());
    }
    // Needed for the special link: when a version 1 node is read, its father becomes the special
    // link if the father's operation has several outputs.
    bool multipleOutput() const override { return true; }
    // The frame of version 0: no resource info, no debug state.
    void encodeWithCoder(TypedArchiver& coder) const override {
        // The flavor is written and the debug state is not, so after reading the first must match
        // and the second must be back at its default.
        coder.encodeObject(representant());
        coder.encodeObject(nullptr);
        coder.encodeObject(make<MutableDictionary>().get());
        coder.encodeUnsigned(flavor());
    }
};

// Has no class object of its own. The archive records it as CoreTestValue at version 0, so a plain
// TestValue is created on reading.
class OldValue : public TestValue {
public:
    const Class& classForArchiver() const override {
        return Class::placeholder("CoreTestValue", 0, &Quelcom::staticClass());
    }
    // Version 0 wrote the frame alone.
    void encodeWithCoder(TypedArchiver& coder) const override { Quelcom::encodeWithCoder(coder); }
};

}  // namespace

TEST(NodeFrame, OlderVersionsReadWithTheirOwnLayout) {
    // These two calls make sure that the class objects exist before the archive is read.
    OldNode::staticClass();
    OldOp::staticClass();
    Graph g;
    auto father = make<OldNode>();
    auto op = make<OldOp>();
    op->initWithRepresentant(father.get());
    father->setOperation(op.get());
    op->setFlavor(9);
    // Set to something other than 0, so that the 0 expected after reading shows that the field was
    // absent from the old frame.
    op->setDebugState(3);
    father->setName("father");
    auto child = make<OldNode>();
    child->setName("child");
    child->setFather(father.get());
    g.add(father);
    g.add(child);

    NodeCoderContext writing;
    ReadBack r;
    // The child is listed first, so its frame refers to a father that comes later in the list.
    r.read(archiveNodes({child.get(), father.get()}, writing));
    ASSERT_TRUE(r.error.empty()) << r.error;
    auto m = byName(r.nodes);
    ASSERT_TRUE(m["child"] && m["father"]);
    // Version 1: the special link is the father when the father has several outputs.
    EXPECT_EQ(m["child"]->specialLink(), m["father"]);
    EXPECT_EQ(m["father"]->specialLink(), nullptr);
    Operation* rop = m["father"]->operation();
    ASSERT_NE(rop, nullptr);
    EXPECT_EQ(rop->flavor(), 9u);
    EXPECT_EQ(rop->debugState(), 0u);
    EXPECT_EQ(rop->resourceInfo(), nullptr);

    // A value of version 0 without operation reads its value from the explicit part.
    auto old = make<OldValue>();
    old->value = 6.25f;
    old->setName("old");
    g.add(old);
    NodeCoderContext w2;
    ReadBack r2;
    r2.read(archiveNodes({old.get()}, w2));
    ASSERT_EQ(r2.nodes.size(), 1u);
    auto* v = dynamic_cast<TestValue*>(r2.nodes[0].get());
    ASSERT_NE(v, nullptr);
    // The version the value was decoded with: 0, as recorded, not the present one.
    EXPECT_EQ(v->resolved, 0);
    EXPECT_EQ(v->value, 6.25f);
}

TEST(NodeFrame, NewerVersionsAreLoggedAndReadAsOurs) {
    // Writes the present layout under a higher version number, 5. The reader warns, goes on as if
    // the number were its own 3, and still gets the right value.
    class NewValue : public TestValue {
    public:
        const Class& classForArchiver() const override {
            return Class::placeholder("CoreTestValue", 5, &Quelcom::staticClass());
        }
    };
    Graph g;
    auto n = make<NewValue>();
    n->value = 3.0f;
    g.add(n);
    NodeCoderContext writing;
    // Has to exist before the read, because the warning is looked for in what it collected.
    LogCapture capture;
    ReadBack r;
    r.read(archiveNodes({n.get()}, writing));
    ASSERT_EQ(r.nodes.size(), 1u);
    auto* v = dynamic_cast<TestValue*>(r.nodes[0].get());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->resolved, 3);
    EXPECT_EQ(v->value, 3.0f);
    EXPECT_TRUE(capture.contains("Class version conflict may cause crash (CoreTestValue 5 > 3)"));
}

// Two classes write more than their base frame, and their names are then mapped to the placeholder
// classes. The placeholders must read the base frame, skip the rest and leave the stream where the
// next object starts.
TEST(NodeFrame, PlaceholdersSkipWhatTheirClassWroteAfterTheFrame) {
    class ExtraNode : public Quelcom {
    public:
        static const Class& staticClass() {
            static const Class c("CoreTestExtraNode", &Quelcom::staticClass(), 4, &makeObject<ExtraNode>);
            return c;
        }
        const Class& isa() const override { return staticClass(); }
        void encodeWithCoder(TypedArchiver& coder) const override {
            Quelcom::encodeWithCoder(coder);
            // An integer, an object and a double, so that skipping has to cope with plain values
            // as well as with an object.
            coder.encodeInt(17);
            coder.encodeObject(str("trailing").get());
            coder.encodeDouble(2.0);
        }
    };
    class ExtraOp : public ProbeOp {
    public:
        static const Class& staticClass() {
            static const Class c("CoreTestExtraOp", &Operation::staticClass(), 0, &makeObject<ExtraOp>);
            return c;
        }
        const Class& isa() const override { return staticClass(); }
        void encodeWithCoder(TypedArchiver& coder) const override {
            // Calls Operation's frame directly and passes over ProbeOp, in line with the class
            // object above, which has Operation as its base.
            Operation::encodeWithCoder(coder);
            coder.encodeFloat(1.0f);
        }
    };
    Graph g;
    auto op = make<ExtraOp>();
    // Without a representant to attach to, the operation supplies a node and returns it.
    Ref<Quelcom> computed = op->initWithRepresentant(nullptr);
    computed->setName("computed");
    auto extra = make<ExtraNode>();
    extra->setName("extra");
    op->initOperandsWithKeys({"In"});
    op->connect(extra.get(), "In");
    g.add(computed);
    g.add(extra);
    NodeCoderContext writing;
    const std::vector<uint8_t> bytes = archiveNodes({extra.get(), computed.get()}, writing);

    // The mapping is global, so it is set after the writing, which used the real names.
    TypedUnarchiver::decodeClassNameGlobally("CoreTestExtraNode", "UnknownQuelcom");
    TypedUnarchiver::decodeClassNameGlobally("CoreTestExtraOp", "UnknownOperation");
    ReadBack r;
    r.read(bytes);
    // Each name is mapped back to itself before the first assertion. A failing ASSERT leaves the
    // test at once, and the mapping would then leak into later tests.
    TypedUnarchiver::decodeClassNameGlobally("CoreTestExtraNode", "CoreTestExtraNode");
    TypedUnarchiver::decodeClassNameGlobally("CoreTestExtraOp", "CoreTestExtraOp");
    ASSERT_TRUE(r.error.empty()) << r.error;
    auto m = byName(r.nodes);
    ASSERT_TRUE(m["extra"] && m["computed"]);
    EXPECT_TRUE(m["extra"]->isKindOf<UnknownQuelcom>());
    ASSERT_TRUE(m["computed"]->operation()->isKindOf<UnknownOperation>());
    // Operands and users belong to the base frames, so the link between the two nodes survives
    // although both classes were replaced.
    EXPECT_EQ(m["computed"]->operation()->operandForKey("In"), m["extra"]);
    EXPECT_EQ(m["extra"]->builtOnMeAsCountedSet().countFor(m["computed"]), 1u);
}

TEST(NodeFrame, ResourceInfoKeepsItsURLOnly) {
    auto info = make<VXResourceInfo>();
    Ref<URL> url = make<URL>("file:///a/b.ui");
    info->setURL(url.get());
    info->setURL(make<URL>("file:///a/b.ui").get());  // the same URL: kept as it is
    // Compares pointers, not text: the second URL is equal but a different object, and the first
    // must still be in place.
    EXPECT_EQ(info->url(), url.get());
    auto avatar = makeConstant("avatar");
    // Avatar and resource object are filled in so that the nulls after the round trip prove that
    // they were not archived.
    info->setAvatar(avatar.get());
    info->setResourceObject(avatar.get());
    auto bytes = TypedArchiver::archivedDataWithRootObject(info.get());
    Ref<Object> back = TypedUnarchiver::unarchiveObjectWithData(bytes);
    auto* r = dynamic_cast<VXResourceInfo*>(back.get());
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->url(), nullptr);
    EXPECT_EQ(r->url()->absoluteString(), "file:///a/b.ui");
    EXPECT_EQ(r->avatar(), nullptr);
    EXPECT_EQ(r->resourceObject(), nullptr);
    EXPECT_EQ(r->status(), 0u);
    EXPECT_EQ(r->localPath(), nullptr);
}

TEST(NodeFrame, DamagedArchivesFailWithoutHarm) {
    SampleGraph s;
    NodeCoderContext writing;
    const std::vector<uint8_t> bytes = archiveNodes(s.all(), writing);
    // Tries the lengths 0, 3, 6 and so on below the full size, so the empty input is covered and
    // the whole archive is not.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        ReadBack r;
        r.read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut)));
        // Either no nodes or no error: a read must not report a failure and hand out nodes as
        // well.
        EXPECT_TRUE(r.nodes.empty() || r.error.empty()) << cut;
    }
    // A fixed seed gives the same damage in each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    LogCapture quiet;
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> damaged = bytes;
        // The remainder is 0 to 3, which gives 1 to 4 overwritten bytes. A byte may happen to
        // receive the value it already had, so a round can leave the data intact and no error is
        // demanded.
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = uint8_t(random());
        ReadBack r;
        r.read(damaged);
        // Whatever was read is a graph that can be walked and deleted.
        for (const Ref<Quelcom>& n : r.context.depot()) {
            // The results are ignored. What counts is that walking the links ends without a crash,
            // and that the destructor of r can then delete the nodes.
            n->reciproqueBuiltOnMe();
            if (Operation* op = n->operation()) op->operands();
            n->description();
        }
    }
}
