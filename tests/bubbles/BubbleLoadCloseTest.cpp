// A saved document with a bubble, loaded into a fresh document: the load replaces no class and
// closing the document frees its nodes only once every link to them is gone (run under the
// address sanitizer to see a freed aggregate container read).
#include "files/FormatTestSupport.h"

#include "platform/Log.h"

using namespace vx;

namespace vxtest {
namespace {

class BubbleLoadCloseTest : public FormatTest {
protected:
    // A bubble with an operand read from outside, a computation inside and a result read outside;
    // a nested bubble inside it, so that aggregate containers hold one another.
    std::vector<uint8_t> savedDocument() {
        VXDocument& doc = newDocument();
        Parameter* speed = addParameter(doc, "Speed", 2.0f);
        Bulle* b = addBubble(doc, "Outer");
        Quelcom* in = b->addOperand(speed);
        Parameter* three = addParameter(doc, "Three", 3.0f, b);
        Quelcom* inside = addLinear(doc, "Inside", in, three, b);
        Quelcom* out = b->addResult(inside);
        addLinear(doc, "Reader", out);
        Bulle* nested = addBubble(doc, "Nested", b);
        addParameter(doc, "Deep", 5.0f, nested);
        runFirstPass(doc);
        EXPECT_EQ(valueOf(doc, "Reader"), 6.0f);
        return save(doc);
    }
};

TEST_F(BubbleLoadCloseTest, ALoadedDocumentWithBubblesClosesCleanly) {
    const std::vector<uint8_t> bytes = savedDocument();
    for (bool firstPass : {false, true}) {
        SCOPED_TRACE(firstPass ? "after a pass" : "right after the load");
        Ref<VXDocument> back = make<VXDocument>();
        const LoadResult r = loadInto(*back, bytes);
        ASSERT_TRUE(r.loaded) << r.message;
        if (firstPass) {
            runFirstPass(*back);
            EXPECT_EQ(valueOf(*back, "Reader"), 6.0f);
        }
        std::vector<Ref<Quelcom>> nodes;
        for (Quelcom* n : back->allQuelcoms()) nodes.emplace_back(n);
        ASSERT_FALSE(nodes.empty());
        back->close();
        EXPECT_EQ(back->quelcomCount(), 0u);
        EXPECT_EQ(back->userQuelcomCount(), 0u);
        // Every node let go of every other: none is still used or still uses one (a vignette
        // keeps the node it stands for).
        for (const Ref<Quelcom>& n : nodes) {
            EXPECT_TRUE(n->builtOnMe().empty()) << n->description();
            if (n->operation() && !n->isVignette()) {
                EXPECT_TRUE(n->operation()->operands().empty()) << n->description();
            }
        }
    }
}

TEST_F(BubbleLoadCloseTest, LoadingABubbleReplacesNoClass) {
    const std::vector<uint8_t> bytes = savedDocument();
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "native");
        const std::vector<uint8_t> data =
            compact ? save(loaded(bytes), DocumentFormats::kCompactFormat) : bytes;
        LogCapture logs;
        VXDocument& back = newDocument();
        const LoadResult r = loadInto(back, data, compact);
        ASSERT_TRUE(r.loaded) << r.message;
        EXPECT_TRUE(r.replacements.empty());
        EXPECT_FALSE(logs.contains("not found in runtime"));
        EXPECT_EQ(valueOf(back, "Deep"), 5.0f);
    }
}

}  // namespace
}  // namespace vxtest
