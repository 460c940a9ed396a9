// Files of older layouts, written by hand with the typed archiver: root lists of two and three
// elements, a root list that is the content itself, content without a root scope (BubbleOp of
// version 3, or no BubbleOp at all), and classes this system lacks.
#include "FormatTestSupport.h"

#include "bubbles/InvisibleId.h"
#include "core/NodeCoderContext.h"
#include "core/UnknownOperation.h"
#include "core/UnknownQuelcom.h"
#include "core/VXResourceInfo.h"
#include "core/Vignette.h"
#include "files/PlaceholderClasses.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/URL.h"

using namespace vx;

namespace vxtest {
namespace {

// A node class the reader will not know (archived as "Slider"): a parameter with fields of its own.
class TestSlider : public Parameter {
    VX_OBJECT(TestSlider)
public:
    void encodeWithCoder(TypedArchiver& coder) const override {
        Parameter::encodeWithCoder(coder);
        coder.encodeInt(42);
        coder.encodeObject(make<String>("knob").get());
    }
};
VX_DEFINE_CLASS(TestSlider, Parameter, 3)

// An operation class the reader will not know (archived as "Gadget").
class TestGadgetOp : public Operation {
    VX_OBJECT(TestGadgetOp)
public:
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override {
        Ref<Quelcom> rep = Operation::initWithRepresentant(node);
        initOperandsWithKeys({"In"});
        return rep;
    }
    void encodeWithCoder(TypedArchiver& coder) const override {
        Operation::encodeWithCoder(coder);
        coder.encodeDouble(2.5);
    }
};
VX_DEFINE_CLASS(TestGadgetOp, Operation, 1)

// A diagram class of an editor (archived as "VFancy").
class TestFancyVignette : public Vignette {
    VX_OBJECT(TestFancyVignette)
public:
    void encodeWithCoder(TypedArchiver& coder) const override {
        Vignette::encodeWithCoder(coder);
        coder.encodeFloat(1.5f);
    }
};
VX_DEFINE_CLASS(TestFancyVignette, Vignette, 0)

// The bubble operation as version 3 wrote it: no centre, no bundle name, lock or enclosing scope.
class BubbleOpVersion3 : public Operation {
public:
    static const Class& staticClass() {
        static const Class c("BubbleOp", &Operation::staticClass(), 3, nullptr);
        return c;
    }
    const Class& isa() const override { return staticClass(); }
    void encodeWithCoder(TypedArchiver& coder) const override {
        Operation::encodeWithCoder(coder);
        coder.encodeChar(0);                   // layout flag
        coder.encodeDouble(1234.0);            // time
        coder.encodeSize(10.0f, 20.0f);        // layout size
        coder.encodeObject(nullptr);           // image name
        coder.encodeObject(nullptr);           // password
        coder.encodeObject(nullptr);           // icon
        coder.encodeObject(state.get());       // elements, vignettes, operands, results
    }
    Ref<Array> state;
};

using Renames = std::vector<std::pair<std::string, std::string>>;

// The content archive [window controllers, root container (, root scope)].
std::vector<uint8_t> contentOf(Quelcom* root, Quelcom* scope, std::vector<std::string>* classNames = nullptr,
                               const Renames& renames = {}) {
    std::vector<Ref<Object>> items{make<Array>(), Ref<Object>(root)};
    if (scope) items.emplace_back(scope);
    Ref<Array> list = make<Array>(std::move(items));
    NodeCoderContext context;
    TypedArchiver archiver;
    archiver.setContext(&context);
    for (const auto& [from, to] : renames) archiver.encodeClassName(from, to);
    archiver.encodeRootObject(list.get());
    if (classNames) {
        for (const Class* c : context.repository()) {
            std::string name = c->name();
            for (const auto& [from, to] : renames)
                if (name == from) name = to;
            classNames->push_back(name);
        }
    }
    return archiver.data();
}

Ref<Array> stringsOf(const std::vector<std::string>& names) {
    Ref<MutableArray> a = make<MutableArray>();
    for (const std::string& n : names) a->addObject(make<String>(n));
    return a;
}

std::vector<uint8_t> fileOf(std::vector<Ref<Object>> elements) {
    Ref<Array> list = make<Array>(std::move(elements));
    return TypedArchiver::archivedDataWithRootObject(list.get());
}

class LoadOlderLayoutsTest : public FormatTest {
protected:
    // Two constants and a computation, with settings that differ from the defaults.
    VXDocument& sample() {
        VXDocument& doc = newDocument();
        Parameter* a = addParameter(doc, "A", 2.0f);
        addLinear(doc, "Twice", a, addParameter(doc, "Two", 2.0f));
        doc.docSettings()->setObject(make<String>("Saved"), "AppName");
        runFirstPass(doc);
        return doc;
    }
};

TEST_F(LoadOlderLayoutsTest, RootListsOfTwoAndThreeElements) {
    VXDocument& doc = sample();
    std::vector<std::string> names;
    const std::vector<uint8_t> content = contentOf(doc.root(), doc.rootB(), &names);
    Ref<VXResourceInfo> info = make<VXResourceInfo>();
    info->setURL(URL::fileURLWithPath("/tmp/old.pft").get());

    {
        SCOPED_TRACE("two elements");
        VXDocument& back = loaded(fileOf({stringsOf(names), make<DataBlock>(content)}));
        EXPECT_EQ(graphText(back), graphText(doc));
        EXPECT_EQ(valueOf(back, "Twice"), 4.0f);
        // Default settings: the mode of a new document, no resource information.
        EXPECT_EQ(back.documentMode(), VXDocument::kNewDocumentMode);
        EXPECT_EQ(as<String>(back.docSettings()->objectForKey(std::string_view("AppName")))->utf8(), "");
        EXPECT_EQ(back.resourceInfo(), nullptr);
    }
    {
        SCOPED_TRACE("three elements");
        VXDocument& back = loaded(fileOf({stringsOf(names), make<DataBlock>(content), info}));
        EXPECT_EQ(graphText(back), graphText(doc));
        ASSERT_TRUE(back.resourceInfo() && back.resourceInfo()->url());
        EXPECT_EQ(back.resourceInfo()->url()->path(), "/tmp/old.pft");
        EXPECT_EQ(as<String>(back.docSettings()->objectForKey(std::string_view("AppName")))->utf8(), "");
    }
}

TEST_F(LoadOlderLayoutsTest, ARootListThatIsTheContentItself) {
    VXDocument& doc = sample();
    VXDocument& back = loaded(contentOf(doc.root(), doc.rootB()));
    EXPECT_EQ(graphText(back), graphText(doc));
    EXPECT_EQ(valueOf(back, "Twice"), 4.0f);
}

TEST_F(LoadOlderLayoutsTest, ContentWithoutBubblesGetsARootScopeFromTheRootContainer) {
    // No BubbleOp recorded at all counts as a version above 99: there is no root scope to read.
    VXDocument& doc = sample();
    std::vector<std::string> names;
    const std::vector<uint8_t> content = contentOf(doc.root(), nullptr, &names);
    VXDocument& back = newDocument();
    const LoadResult r = loadInto(back, fileOf({stringsOf(names), make<DataBlock>(content)}));
    ASSERT_TRUE(r.loaded) << r.message;
    EXPECT_TRUE(r.consistency.clean()) << r.consistency.text();
    auto* scope = as<RootBulle>(back.rootB());
    ASSERT_TRUE(scope);
    std::vector<std::string> elements;
    for (const auto& e : scope->myElements()) elements.push_back(e->nameText());
    EXPECT_EQ(elements, (std::vector<std::string>{"A", "Two", "Twice"}));
    for (const auto& e : scope->myElements()) EXPECT_EQ(e->bubble(), scope);
    EXPECT_EQ(valueOf(back, "Twice"), 4.0f);
}

TEST_F(LoadOlderLayoutsTest, BubbleOpOfVersion3HasNoRootScopeInTheContent) {
    // An old document: a constant, and a bubble holding a computation, in a root container.
    Ref<ExplicitContainer> root = make<ExplicitContainer>();
    root->setName("All");
    Ref<Parameter> a = Parameter::withValue(5.0f);
    a->setName("A");
    Ref<Bulle> bubble = make<Bulle>();
    bubble->setName("Old");
    Ref<BubbleOpVersion3> op = make<BubbleOpVersion3>();
    op->initWithRepresentant(bubble.get());
    bubble->setOperation(op.get());
    Ref<Parameter> inner = Parameter::withValue(9.0f);
    inner->setName("Inner");
    for (Quelcom* n : {static_cast<Quelcom*>(a.get()), static_cast<Quelcom*>(bubble.get()), static_cast<Quelcom*>(inner.get())}) {
        root->addObject(n);
        n->setFather(root.get());
    }
    Ref<MutableArray> elements = make<MutableArray>();
    elements->addObject(inner);
    op->state = make<Array>(std::vector<Ref<Object>>{elements, make<MutableArray>(), make<MutableArray>(), make<MutableArray>()});

    std::vector<std::string> names;
    // A third element is there, but a version-3 content has no root scope: it is not read as one.
    const std::vector<uint8_t> content = contentOf(root.get(), make<Parameter>().get(), &names);
    VXDocument& back = newDocument();
    LogCapture logs;
    const LoadResult r = loadInto(back, fileOf({stringsOf(names), make<DataBlock>(content)}));
    ASSERT_TRUE(r.loaded) << r.message;

    auto* scope = as<RootBulle>(back.rootB());
    ASSERT_TRUE(scope);
    std::vector<std::string> top;
    for (const auto& e : scope->myElements()) top.push_back(e->nameText());
    // Nodes without scope join the new root scope (then the bubble's aggregate container, made
    // by the first pass); the bubble keeps its element.
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + 2), (std::vector<std::string>{"A", "Old"}));
    EXPECT_EQ(std::count(top.begin(), top.end(), "Inner"), 0);
    auto* old = as<Bulle>(named(back, "Old"));
    ASSERT_TRUE(old);
    ASSERT_TRUE(old->bubbleOp());
    EXPECT_EQ(old->bubbleOp()->time(), 1234.0);
    EXPECT_EQ(old->layoutSize().width, 10.0f);
    ASSERT_EQ(old->myElements().size(), 1u);
    EXPECT_EQ(old->myElements()[0]->nameText(), "Inner");
    EXPECT_EQ(named(back, "Inner")->bubble(), old);
    EXPECT_EQ(valueOf(back, "A"), 5.0f);
    for (Quelcom* n : {static_cast<Quelcom*>(a.get()), static_cast<Quelcom*>(bubble.get()), static_cast<Quelcom*>(inner.get())})
        n->detachQuelcom();
}

TEST_F(LoadOlderLayoutsTest, MissingClassesAreReadAsPlaceholders) {
    VXDocument& doc = sample();
    Parameter* a = as<Parameter>(named(doc, "A"));
    // A node class and an operation class the reader lacks, and two diagram classes: one of them
    // renamed on reading to a class that does not exist either.
    Ref<TestSlider> slider = make<TestSlider>();
    slider->setValue(0.5f);
    add(doc, slider, "Slider");
    Ref<Quelcom> gadget = Operation::makeNode<TestGadgetOp>();
    gadget->operation()->connect(a, "In");
    add(doc, gadget, "Gadget");
    Ref<Vignette> fancy = make<TestFancyVignette>();
    fancy->setRepresentant(a);
    a->isOperandOf(fancy.get());
    Ref<UnknownVignette> bezier = make<UnknownVignette>();
    bezier->setRepresentant(a);
    a->isOperandOf(bezier.get());
    // Something computed from the unknown node: its users still read it.
    named(doc, "Twice")->operation()->connect(slider.get(), "Affine modifier");
    runFirstPass(doc);

    std::vector<std::string> names;
    const Renames renames{{"TestSlider", "Slider"}, {"TestGadgetOp", "Gadget"}, {"TestFancyVignette", "VFancy"},
                          {"UnknownVignette", "VBezier"}};
    const std::vector<uint8_t> content = contentOf(doc.root(), doc.rootB(), &names, renames);
    names.push_back("QNeverUsed");
    VXDocument& back = newDocument();
    LogCapture logs;
    const LoadResult r = loadInto(back, fileOf({stringsOf(names), make<DataBlock>(content)}));
    ASSERT_TRUE(r.loaded) << r.message;

    EXPECT_TRUE(logs.contains("Class Slider not found in runtime. Replaced by UnknownQuelcom"));
    EXPECT_TRUE(logs.contains("Class Gadget not found in runtime. Replaced by UnknownOperation"));
    EXPECT_TRUE(logs.contains("Class VFancy not found in runtime. Replaced by UnknownVignette"));
    // Renamed to "VBezierCurve", which is missing too: a placeholder all the same.
    EXPECT_TRUE(logs.contains("Class VBezier not found in runtime. Replaced by UnknownVignette"));
    EXPECT_TRUE(logs.contains("Class QNeverUsed not found in runtime. Replaced by UnknownQuelcom"));

    EXPECT_TRUE(named(back, "Slider")->isMemberOf(UnknownQuelcom::staticClass()));
    EXPECT_TRUE(named(back, "Gadget")->operation()->isMemberOf(UnknownOperation::staticClass()));
    // Every vignette of A came back as a placeholder vignette of A.
    size_t vignettes = 0;
    for (Quelcom* u : named(back, "A")->builtOnMe())
        if (u->isVignette()) {
            ++vignettes;
            EXPECT_TRUE(u->isMemberOf(UnknownVignette::staticClass()));
            EXPECT_EQ(static_cast<Vignette*>(u)->representant(), named(back, "A"));
        }
    EXPECT_GE(vignettes, 2u);
    // The rest of the stream was read: links and values after the unknown objects are intact.
    EXPECT_EQ(named(back, "Gadget")->operation()->directOperandForKey("In"), named(back, "A"));
    EXPECT_EQ(named(back, "Twice")->operation()->directOperandForKey("Affine modifier"), named(back, "Slider"));
    EXPECT_EQ(valueOf(back, "Two"), 2.0f);
    // The placeholder operation tells its node it stands for a missing class.
    ASSERT_TRUE(back.log());
    EXPECT_NE(back.log()->utf8().find("Vignette not found"), std::string::npos);
}

TEST(PlaceholderChoice, NearestKnownAncestorThenFirstLetter) {
    registerAllForFormats();
    struct Case {
        std::vector<ArchivedClass> chain;
        const char* expected;  // the replacement name
        bool plainObject;      // read as a plain object keeping its fields
    };
    const Case cases[] = {
        {{{"QSlider", 1}, {"Quelcom", 2}, {"NSObject", 0}}, "UnknownQuelcom", false},
        // A node class whose name does not begin with "Q": by its ancestor, not its letter.
        {{{"Slider", 0}, {"Parameter", 0}, {"Quelcom", 2}, {"NSObject", 0}}, "UnknownQuelcom", false},
        {{{"VFancy", 0}, {"Vignette", 0}, {"Quelcom", 2}, {"NSObject", 0}}, "UnknownVignette", false},
        {{{"Gadget", 0}, {"Operation", 2}, {"NSObject", 0}}, "UnknownOperation", false},
        {{{"Shaper", 0}, {"Linear", 2}, {"Operation", 2}, {"NSObject", 0}}, "UnknownOperation", false},
        // Unknown ancestors are passed over.
        {{{"Deep", 0}, {"Middle", 0}, {"Quelcom", 2}, {"NSObject", 0}}, "UnknownQuelcom", false},
        // Neither node nor operation: kept as archived.
        {{{"MyWindowController", 3}, {"NSWindowController", 0}, {"NSResponder", 0}, {"NSObject", 0}}, "NSObject", true},
        // No known class in the chain: the first letter decides.
        {{{"QLone", 0}}, "UnknownQuelcom", false},
        {{{"VLone", 0}}, "UnknownVignette", false},
        {{{"Lone", 0}}, "UnknownOperation", false},
    };
    PlaceholderClasses full(PlaceholderClasses::Load::Full);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain.front().name);
        std::string replacement;
        const Class* k = full.placeholderFor(c.chain, &replacement);
        EXPECT_EQ(replacement, c.expected);
        EXPECT_EQ(k == nullptr, c.plainObject);
        if (k) {
            EXPECT_EQ(k->name(), c.expected);
        }
    }
    EXPECT_EQ(full.renamed("BeziersCurve"), "BezierCurve");
    EXPECT_EQ(full.renamed("VBezier"), "VBezierCurve");
    EXPECT_EQ(full.renamed("MyWindowController"), "MyWindowController");
    PlaceholderClasses incremental(PlaceholderClasses::Load::Incremental);
    EXPECT_EQ(incremental.renamed("MyWindowController"), "FakeMyWindowController");
    EXPECT_EQ(incremental.renamed("VBezier"), "VBezier");
}

}  // namespace
}  // namespace vxtest
