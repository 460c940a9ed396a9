#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/BackLinks.h"

using namespace vx;

namespace {

std::vector<int*> contents(const BackLinks<int>& links) {
    std::vector<int*> out;
    links.forEach([&](int* n) { out.push_back(n); });
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// Links kept in place and past them, removed from either part (one occurrence at a time, an
// absent one changing nothing), always hold what was added and not yet removed.
TEST(BackLinks, HoldWhatWasAddedAndNotRemoved) {
    int nodes[6];
    struct Case {
        std::vector<int> add;
        std::vector<int> remove;
    };
    const Case cases[] = {
        {{0, 1, 2}, {1}},
        {{0, 1, 2, 3, 4}, {0}},            // from the first part, the last of the list takes its place
        {{0, 1, 2, 3, 4}, {4, 3, 2}},      // from the list, then the first part alone
        {{0, 1, 0, 2, 0}, {0, 0}},         // a node linked twice keeps one link
        {{0, 1, 2, 3}, {5, 1, 1, 3, 0, 2}},  // absent, then all of them
    };
    for (const Case& c : cases) {
        BackLinks<int> links;
        std::vector<int*> want;
        for (int i : c.add) {
            links.add(&nodes[i]);
            want.push_back(&nodes[i]);
        }
        for (int i : c.remove) {
            links.remove(&nodes[i]);
            if (auto it = std::find(want.begin(), want.end(), &nodes[i]); it != want.end()) want.erase(it);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(contents(links), want);
        EXPECT_EQ(links.size(), want.size());
        links.clear();
        EXPECT_TRUE(links.empty());
        EXPECT_TRUE(contents(links).empty());
        links.add(&nodes[5]);
        EXPECT_EQ(contents(links), std::vector<int*>{&nodes[5]});
    }
}
