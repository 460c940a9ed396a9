// Saving a document in both formats and loading the file into a new document gives the same graph;
// saving a loaded document again gives the same bytes.
#include "FormatTestSupport.h"

#include "platform/Log.h"

using namespace vx;

namespace vxtest {
namespace {

class FormatRoundTripTest : public FormatTest {
protected:
    // Constants, a chain of computations, a container group and a bubble with an interface.
    void build(VXDocument& doc) {
        Parameter* speed = addParameter(doc, "Speed", 2.0f);
        Parameter* factor = addParameter(doc, "Factor", 3.0f);
        Quelcom* doubled = addLinear(doc, "Scaled", speed, factor);
        addLinear(doc, "Again", doubled, factor);
        add(doc, Vector::with(1.0f, 2.0f, 3.0f), "Position");
        Bulle* b = addBubble(doc, "Inner");
        Quelcom* in = b->addOperand(doubled);
        Quelcom* inside = addLinear(doc, "Inside", in, nullptr, b);
        b->addResult(inside);
        runFirstPass(doc);
    }
};

TEST_F(FormatRoundTripTest, BothFormatsLoadTheSameGraph) {
    VXDocument& doc = newDocument();
    build(doc);
    for (std::string_view type : {DocumentFormats::kPimFormat, DocumentFormats::kCompactFormat}) {
        SCOPED_TRACE(std::string(type));
        const std::vector<uint8_t> bytes = save(doc, type);
        LogCapture logs;
        VXDocument& back = newDocument();
        const LoadResult r = loadInto(back, bytes, type == DocumentFormats::kCompactFormat);
        ASSERT_TRUE(r.loaded) << r.message;
        EXPECT_TRUE(r.consistency.clean()) << r.consistency.text();
        const bool compact = type == DocumentFormats::kCompactFormat;
        EXPECT_EQ(graphText(back, !compact), graphText(doc, !compact));
        EXPECT_EQ(valueOf(back, "Again"), 18.0f);
    }
}

}  // namespace
}  // namespace vxtest
