// Node memory: blocks carved in order, reused after release, and freed by any thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "core/NodeArena.h"

namespace {

using namespace vx;

void runOnFreshThread();

TEST(NodeArena, FreshBlocksFollowEachOtherAndFreedOnesComeBack) {
    if (!nodeArena::carves()) GTEST_SKIP() << "sanitizer build: blocks come from the heap";
    // On a thread of its own, whose lists start empty: successive blocks of a stream are
    // adjacent (allowing one change of chunk).
    std::thread([] { runOnFreshThread(); }).join();
}

void runOnFreshThread() {
    std::vector<char*> made;
    for (int i = 0; i < 64; ++i) made.push_back(static_cast<char*>(nodeArena::allocate(nodeArena::Stream::Couples, 1000)));
    int adjacent = 0;
    for (size_t i = 1; i < made.size(); ++i) adjacent += made[i] == made[i - 1] + 1008;
    EXPECT_GE(adjacent, 62);
    for (char* b : made) nodeArena::release(b, 1000);
    // The same size comes back from the freed blocks, not from new memory.
    const std::set<char*> freed(made.begin(), made.end());
    for (int i = 0; i < 64; ++i) {
        char* b = static_cast<char*>(nodeArena::allocate(nodeArena::Stream::Nodes, 1000));
        EXPECT_TRUE(freed.count(b)) << i;
        made[size_t(i)] = b;
    }
    for (char* b : made) nodeArena::release(b, 1000);
}

TEST(NodeArena, BlocksMadeOnOneThreadAreFreedAndReusedOnOthers) {
    constexpr int kBlocks = 200000;  // past a thread's cap, so the shared lists are used too
    std::vector<void*> blocks(kBlocks);
    std::thread maker([&] {
        for (void*& b : blocks) {
            b = nodeArena::allocate(nodeArena::Stream::Nodes, 272);
            static_cast<uint64_t*>(b)[33] = 7;  // the whole block is usable
        }
    });
    maker.join();  // the maker ends before its blocks are freed
    std::thread freer([&] {
        for (void* b : blocks) nodeArena::release(b, 272);
    });
    freer.join();  // and the freer ends with blocks in its list: they go to the shared lists
    // A thread with empty lists of its own takes them from the shared lists: no new chunk.
    const size_t chunksBefore = nodeArena::chunkCount();
    std::vector<void*> again(kBlocks);
    std::thread([&] {
        for (void*& b : again) b = nodeArena::allocate(nodeArena::Stream::Nodes, 272);
    }).join();
    if (nodeArena::carves()) EXPECT_EQ(nodeArena::chunkCount(), chunksBefore);
    std::sort(again.begin(), again.end());
    EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());  // no block handed out twice
    for (void* b : again) nodeArena::release(b, 272);
}

}  // namespace
