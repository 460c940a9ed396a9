// A long chain of nodes nests a few archive levels per node (each node writes its users in full):
// saving and loading such a document must neither overflow the stack nor refuse it.
#include "FormatTestSupport.h"

namespace vxtest {
namespace {

class DeepDocument : public FormatTest {};

TEST_F(DeepDocument, ALongChainSavesAndLoads) {
    constexpr int kLength = 20000;
    vx::VXDocument& doc = newDocument();
    vx::Quelcom* previous = addParameter(doc, "head", 1.0f);
    for (int i = 1; i < kLength; ++i) previous = addLinear(doc, "n" + std::to_string(i), previous);

    // The test thread's stack (8 MB) holds far fewer levels than this chain nests.
    const std::vector<uint8_t> bytes = save(doc);
    ASSERT_FALSE(bytes.empty());

    vx::VXDocument& back = newDocument();
    const vx::LoadResult r = loadInto(back, bytes);
    ASSERT_TRUE(r.loaded) << r.message;
    EXPECT_EQ(back.userQuelcomCount(), doc.userQuelcomCount());
}

}  // namespace
}  // namespace vxtest
