// Allowed texture sides and the one-time probe of the library's limits.
#include <gtest/gtest.h>

#include "geometry/TextureSizes.h"

using namespace vx;

namespace {

// Checks size rounding and limit probing against static state shared between tests, so the fixture
// clears it before and after each one.
class TextureSizesTest : public testing::Test {
protected:
    void SetUp() override { TextureSizes::reset(); }
    void TearDown() override {
        // The probes capture a test's local `runs` by reference, so none may stay installed once
        // the test body has returned.
        TextureSizes::setProbe(nullptr);
        TextureSizes::reset();
    }
};

TEST_F(TextureSizesTest, PowersOfTwoUpToHalfTheLargestTexture) {
    TextureSizes::setMaxTextureSize(2048);
    // Half of 2048 is 1024, so 1025 and 1500 come down to 1024 instead of rising to 2048.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 2},      {1, 2},       {2, 2},       {3, 4},     {200, 256},
                                                   {1000, 1024}, {1024, 1024}, {1025, 1024}, {1500, 1024}};
    for (auto [n, expected] : cases) EXPECT_EQ(TextureSizes::nextAllowedSize(n), expected) << n;
    EXPECT_EQ(TextureSizes::nextAllowedSize(9000, 65536), 16384u);
    // Half the limit is 524288 here, yet the result stays at 16384, a fixed ceiling.
    EXPECT_EQ(TextureSizes::nextAllowedSize(100000, 1u << 20), 16384u);
    EXPECT_FALSE(TextureSizes::needsRectangleTexture(256, 128));
    EXPECT_TRUE(TextureSizes::needsRectangleTexture(300, 128));
    // 2048 is a power of two but exceeds the 1024 cap.
    EXPECT_TRUE(TextureSizes::needsRectangleTexture(2048, 2));
}

TEST_F(TextureSizesTest, TheProbeRunsOnceEvenWhenItFails) {
    int runs = 0;
    TextureSizes::setProbe([&]() -> std::optional<TextureLimits> {
        ++runs;
        return std::nullopt;
    });
    EXPECT_EQ(TextureSizes::nextAllowedSize(100), 0u);
    EXPECT_EQ(TextureSizes::maxTextureSize(), 0u);
    EXPECT_EQ(runs, 1);
    // Installing another probe allows one new run, without a reset.
    TextureSizes::setProbe([&]() -> std::optional<TextureLimits> {
        ++runs;
        return TextureLimits{4096, 1024};
    });
    EXPECT_EQ(TextureSizes::nextAllowedSize(3000), 2048u);
    EXPECT_EQ(TextureSizes::maxRectangleTextureSize(), 1024u);
    EXPECT_EQ(TextureSizes::maxTextureSize(), 4096u);
    EXPECT_EQ(runs, 2);
}

}  // namespace
