#include <gtest/gtest.h>

#include <vector>

#include "platform/ReferenceStock.h"
#include "platform/String.h"

using namespace vx;

// The object's count always tells its holders: the references handed out (past a refill), those
// given back, and the stock's own, which all go in one step when it is emptied; a reference to
// another object is not taken in.
TEST(ReferenceStock, TheCountIsAlwaysTheHoldersOnes) {
    Ref<String> shared = make<String>("shared");
    Ref<String> other = make<String>("other");
    ReferenceStock<String> stock;
    EXPECT_EQ(stock.take(), nullptr);  // nothing stocked yet
    stock.stock(shared.get());
    std::vector<Ref<String>> out;
    for (int i = 0; i < 3000; ++i) out.push_back(stock.take());
    for (const Ref<String>& r : out) ASSERT_EQ(r.get(), shared.get());
    EXPECT_EQ(shared->retainCount() - stock.count(), 1 + 1 + 3000);  // ours, the stock's, the taken
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(stock.giveBack(out[size_t(i)]));
    EXPECT_EQ(out[0], nullptr);
    Ref<String> foreign = other;
    EXPECT_FALSE(stock.giveBack(foreign));
    EXPECT_EQ(foreign.get(), other.get());
    EXPECT_EQ(shared->retainCount() - stock.count(), 1 + 1 + 2000);
    stock.empty();
    EXPECT_EQ(stock.object(), nullptr);
    EXPECT_EQ(shared->retainCount(), 1 + 2000);
    out.clear();
    EXPECT_EQ(shared->retainCount(), 1);
    EXPECT_EQ(other->retainCount(), 2);
}
