#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/KeyText.h"

using namespace vx;

// Keys of one text share one copy, made once even when threads ask for it at the same time.
TEST(KeyText, KeysOfOneTextShareOneCopyAcrossThreads) {
    std::vector<KeyText> made(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&made, i] { made[i] = KeyText("Reference parameter (shared)"); });
    for (std::thread& t : threads) t.join();
    for (const KeyText& k : made) {
        EXPECT_TRUE(k.shared());
        EXPECT_EQ(&k.str(), &made[0].str());
        EXPECT_EQ(k, "Reference parameter (shared)");
    }
    EXPECT_EQ(KeyText().str(), "");
    EXPECT_EQ(KeyText("").str(), "");
}

// Past the bound on shared texts (a file of made-up keys), each key keeps its own copy: copies,
// moves and assignments keep the text whole after the original goes.
TEST(KeyText, MadeUpKeysPastTheBoundKeepTheirOwnCopies) {
    std::vector<KeyText> keys;
    const std::string pad(48, 'k');
    for (int i = 0; i < 30000; ++i) keys.emplace_back(pad + std::to_string(i));  // about 2.4 MB of text
    ASSERT_FALSE(keys.back().shared());
    for (int i = 0; i < 30000; ++i) ASSERT_EQ(keys[i], pad + std::to_string(i));

    KeyText copy(keys.back());
    KeyText assigned;
    assigned = keys.back();
    KeyText moved(std::move(keys.back()));
    keys.clear();
    EXPECT_FALSE(copy.shared());
    EXPECT_EQ(copy, pad + "29999");
    EXPECT_EQ(assigned, pad + "29999");
    EXPECT_EQ(moved, pad + "29999");
    assigned = copy;
    assigned = std::move(moved);
    EXPECT_EQ(assigned, pad + "29999");
    EXPECT_EQ(moved, "");
}
