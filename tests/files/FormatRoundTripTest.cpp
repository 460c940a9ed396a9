// Saving a document in both formats and loading the file into a new document gives the same graph;
// saving a loaded document again gives the same bytes.
#include "FormatTestSupport.h"

#include "core/VXResourceInfo.h"
#include "platform/Array.h"
#include "platform/DataBlock.h"
#include "platform/TypedUnarchiver.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/VXText.h"

using namespace vx;

namespace vxtest {
namespace {

// Documents are built through the public classes, saved in memory, and checked by what comes back:
// graph text, computed values, the bytes of a second save, or the root list taken apart by hand.
// The first three tests share the graph made by build(), and the last two make a long chain and an
// empty document. Filled documents go through runFirstPass before saving, so that their computed
// values are there to compare. The base fixture owns all the documents and closes them in
// TearDown, so references to them hold for the whole test.
class FormatRoundTripTest : public FormatTest {
protected:
    // Constants of three value classes, a chain of computations, a container group and a bubble
    // with an operand and a result.
    void build(VXDocument& doc) {
        Parameter* speed = addParameter(doc, "Speed", 2.0f);
        Parameter* factor = addParameter(doc, "Factor", 3.0f);
        // Speed * Factor is 2 * 3 = 6; "Again" multiplies by Factor once more and gives 18.
        Quelcom* scaled = addLinear(doc, "Scaled", speed, factor);
        addLinear(doc, "Again", scaled, factor);
        add(doc, Vector::with(1.0f, 2.0f, 3.0f), "Position");
        add(doc, VXText::withString("hello"), "Greeting");
        Ref<ExplicitContainer> group = make<ExplicitContainer>();
        add(doc, group, "Group");
        Ref<Parameter> member = Parameter::withValue(7.0f);
        add(doc, member, "Member");
        // add() has already made Member a user node and an element of the root scope; this then
        // moves it into the group.
        doc.moveQuelcom(member.get(), group.get());
        Bulle* b = addBubble(doc, "Inner");
        // The bubble reads Scaled through the node returned here, so "Inside" is computed within
        // the bubble's own scope as 6 * 3 = 18.
        Quelcom* in = b->addOperand(scaled);
        Parameter* three = addParameter(doc, "Three", 3.0f, b);
        Quelcom* inside = addLinear(doc, "Inside", in, three, b);
        b->addResult(inside);
        runFirstPass(doc);
    }
};

TEST_F(FormatRoundTripTest, BothFormatsLoadTheSameGraph) {
    VXDocument& doc = newDocument();
    build(doc);
    // Checked before saving, so that a wrong value later points to the file format and not to the
    // computation.
    ASSERT_EQ(valueOf(doc, "Inside"), 18.0f);
    for (std::string_view type : {DocumentFormats::kPimFormat, DocumentFormats::kCompactFormat}) {
        SCOPED_TRACE(std::string(type));
        const bool compact = type == DocumentFormats::kCompactFormat;
        const std::vector<uint8_t> bytes = save(doc, type);
        VXDocument& back = newDocument();
        // The caller tells the loader which format the bytes are in.
        const LoadResult r = loadInto(back, bytes, compact);
        ASSERT_TRUE(r.loaded) << r.message;
        EXPECT_TRUE(r.consistency.clean()) << r.consistency.text();
        EXPECT_TRUE(r.replacements.empty());
        // The compact format leaves vignettes out.
        EXPECT_EQ(graphText(back, !compact), graphText(doc, !compact));
        EXPECT_EQ(back.userQuelcomCount(), doc.userQuelcomCount());
        // The test requests no pass on the loaded document, so the value must be in place when the
        // load returns.
        EXPECT_EQ(valueOf(back, "Inside"), 18.0f);
        EXPECT_EQ(as<VXText>(named(back, "Greeting"))->text(), "hello");
        if (compact) {
            for (Quelcom* n : back.allQuelcoms()) EXPECT_FALSE(n->isVignette()) << n->description();
        }
    }
}

TEST_F(FormatRoundTripTest, SavingALoadedDocumentAgainGivesTheSameBytes) {
    VXDocument& doc = newDocument();
    build(doc);
    for (std::string_view type : {DocumentFormats::kPimFormat, DocumentFormats::kCompactFormat}) {
        SCOPED_TRACE(std::string(type));
        const std::vector<uint8_t> first = save(doc, type);
        VXDocument& back = loaded(first, type == DocumentFormats::kCompactFormat);
        const std::vector<uint8_t> second = save(back, type);
        // Two saves of one document must agree first: if saving itself varied, the comparison with
        // the original bytes below would say nothing about loading.
        EXPECT_EQ(save(back, type), second);
        // The graph is written the same way it was read.
        EXPECT_EQ(second, first);
    }
}

TEST_F(FormatRoundTripTest, TheFileHoldsClassListContentResourceInformationAndSettings) {
    VXDocument& doc = newDocument();
    build(doc);
    doc.docSettings()->setObject(make<String>("Demo"), "AppName");
    const std::vector<uint8_t> bytes = save(doc);
    Ref<Object> root = TypedUnarchiver::unarchiveObjectWithData(bytes);
    auto* list = as<Array>(root.get());
    ASSERT_TRUE(list);
    // The order is fixed, and the checks below go by index: class names, the content as a data
    // block, resource information, settings.
    ASSERT_EQ(list->count(), 4u);
    std::vector<std::string> names;
    for (const Ref<Object>& n : *as<Array>(list->objertAtIndex(0))) names.push_back(as<String>(n.get())->utf8());
    // Node and operation classes only, in the order they were met.
    for (const char* c : {"ExplicitContainer", "Parameter", "Linear", "Vector", "VXText", "Bulle", "BubbleOp",
                          "InvisibleId", "BulleContainer", "RootBulle"})
        EXPECT_NE(std::find(names.begin(), names.end(), c), names.end()) << c;
    EXPECT_EQ(std::find(names.begin(), names.end(), "Couple"), names.end());
    EXPECT_TRUE(as<DataBlock>(list->objertAtIndex(1)));
    EXPECT_TRUE(as<VXResourceInfo>(list->objertAtIndex(2)));
    auto* settings = as<Dictionary>(list->objertAtIndex(3));
    ASSERT_TRUE(settings);
    EXPECT_EQ(as<String>(settings->objectForKey(std::string_view("AppName")))->utf8(), "Demo");
    // The document mode travels in the settings under this key.
    EXPECT_EQ(as<Number>(settings->objectForKey(std::string_view("Immediate Configuration")))->intValue(),
              doc.documentMode());

    // The content is an archive within the archive and needs a node context of its own. Declared
    // before the content, this outlives it, and its destructor lets the nodes go even when an
    // assertion leaves the test early.
    DecodedNodes decoded;
    Ref<Object> content =
        TypedUnarchiver::unarchiveObjectWithData(as<DataBlock>(list->objertAtIndex(1))->span(), nullptr, &decoded.context);
    auto* c = as<Array>(content.get());
    ASSERT_TRUE(c);
    // The content holds an empty list, then the root container, named "All", then the root scope.
    ASSERT_EQ(c->count(), 3u);
    EXPECT_EQ(as<Array>(c->objertAtIndex(0))->count(), 0u);
    EXPECT_EQ(as<Quelcom>(c->objertAtIndex(1))->nameText(), "All");
    EXPECT_TRUE(as<RootBulle>(c->objertAtIndex(2)));
}

TEST_F(FormatRoundTripTest, ALongChainRoundTrips) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "thousands of nested frames exhaust ThreadSanitizer's memory";
#endif
    // Each node is written inside the frame of the one before it: the archive nests thousands deep.
    VXDocument& doc = newDocument();
    Parameter* one = addParameter(doc, "One", 1.0f);
    Quelcom* previous = addParameter(doc, "Start", 0.0f);
    constexpr int kLength = 5000;
    for (int i = 0; i < kLength; ++i) {
        Quelcom* next = addLinear(doc, "Step " + std::to_string(i), previous);
        // With only a reference and this modifier connected, each step adds 1 to the one before:
        // "Step 0" is 0 + 1 and "Step 4999" is 5000, which a float holds exactly.
        next->operation()->connect(one, "Affine modifier");
        previous = next;
    }
    runFirstPass(doc);
    ASSERT_EQ(valueOf(doc, "Step 4999"), float(kLength));
    VXDocument& back = loaded(save(doc));
    EXPECT_EQ(back.userQuelcomCount(), doc.userQuelcomCount());
    EXPECT_EQ(valueOf(back, "Step 4999"), float(kLength));
    EXPECT_EQ(graphText(back), graphText(doc));
}

TEST_F(FormatRoundTripTest, AnEmptyDocumentRoundTrips) {
    VXDocument& doc = newDocument();
    const std::vector<uint8_t> bytes = save(doc);
    VXDocument& back = loaded(bytes);
    // A new document already has a root scope, but that does not count as a user node.
    EXPECT_EQ(back.userQuelcomCount(), 0u);
    EXPECT_EQ(graphText(back), graphText(doc));
    EXPECT_EQ(back.documentMode(), VXDocument::kNewDocumentMode);
}

}  // namespace
}  // namespace vxtest
