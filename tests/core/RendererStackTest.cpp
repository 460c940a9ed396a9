// The renderer-state stack: records copied on push, the last record kept on a void pop, the
// frame defaults, and the frame lock that makes a second thread's frame wait for the first.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/VXRendererStack.h"

namespace vx {
namespace {

std::atomic<int> beeps{0};

TEST(RendererStack, PushCopiesTheTopAndPopGivesBackTheOuterRecord) {
    VXRendererStack stack;
    stack.resetState();
    stack.setParameter(VXRendererStack::kFrameScaleParameter, 2.5f);
    stack.push();
    EXPECT_EQ(stack.getParameter(VXRendererStack::kFrameScaleParameter), 2.5f);
    stack.setFlag(VXRendererStack::kAnchorFlag, 0x103);  // the low byte
    stack.setParameter(VXRendererStack::kFlipXParameter, -1.0f);
    EXPECT_EQ(stack.getFlag(VXRendererStack::kAnchorFlag), 3);
    for (int i = 0; i < 40; ++i) stack.push();  // storage grows under the records
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(stack.pop());
    EXPECT_EQ(stack.getParameter(VXRendererStack::kFlipXParameter), -1.0f);
    EXPECT_TRUE(stack.pop());
    EXPECT_EQ(stack.getFlag(VXRendererStack::kAnchorFlag), 5);
    EXPECT_EQ(stack.getParameter(VXRendererStack::kFlipXParameter), 1.0f);
    // Offsets past the record read 0 and write nothing.
    stack.setParameter(32, 7.0f);
    EXPECT_EQ(stack.getParameter(32), 0.0f);
    EXPECT_EQ(stack.getFlag(40), 0);
    stack.finish();
}

TEST(RendererStack, APopOnTheLastRecordReportsAndKeepsIt) {
    VXRendererStack::setBeepHook([] { ++beeps; });
    VXRendererStack stack;
    stack.setFlag(VXRendererStack::kSymbolFlag, 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in VXRendererStack : pop in void stack\n");
    EXPECT_EQ(beeps.load(), 1);
    EXPECT_EQ(stack.depth(), 1u);
    EXPECT_EQ(stack.getFlag(VXRendererStack::kSymbolFlag), 1);
    VXRendererStack::setBeepHook(nullptr);
}

TEST(RendererStack, ResetStateGivesTheFrameDefaults) {
    VXRendererStack stack;
    stack.setFlag(VXRendererStack::kRectangleTextureFlag, 1);
    stack.push();
    stack.resetState();
    EXPECT_EQ(stack.depth(), 1u);
    const struct {
        size_t offset;
        bool parameter;
        float value;
    } defaults[] = {{0, false, 0}, {1, false, 0}, {2, false, 5}, {3, false, 0}, {4, true, 1}, {8, true, 0},
                    {12, true, 0}, {16, true, 0}, {20, true, 0}, {24, true, 1}, {28, true, 1}, {32, false, 0},
                    {33, false, 0}};
    for (const auto& d : defaults) {
        const float got = d.parameter ? stack.getParameter(d.offset) : stack.getFlag(d.offset);
        EXPECT_EQ(got, d.value) << "offset " << d.offset;
    }
    stack.finish();
}

TEST(RendererStack, AFrameOnAnotherThreadWaitsUntilTheFirstIsFinished) {
    VXRendererStack stack;
    stack.resetState();
    stack.setFlag(VXRendererStack::kGalleryFlag, 1);
    std::atomic<bool> entered{false};
    std::thread second([&] {
        RendererFrame frame(stack);
        entered = true;
    });
    // Same thread again: the frame lock is kept, no deadlock.
    stack.reset();
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(entered.load());
    EXPECT_TRUE(stack.inFrame());
    stack.finish();
    second.join();
    EXPECT_TRUE(entered.load());
    EXPECT_FALSE(stack.inFrame());
}

}  // namespace
}  // namespace vx
