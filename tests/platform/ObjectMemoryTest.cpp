#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/Array.h"
#include "platform/Blocks.h"
#include "platform/Dictionary.h"
#include "platform/String.h"

using namespace vx;

namespace {

std::string textOf(const char* prefix, int i) { return prefix + std::to_string(i); }

}  // namespace

// Small objects come from per-thread block lists that hand batches to a shared pool. Objects made
// on one thread outlive it, are freed on another past the few megabytes a thread keeps, and their
// blocks serve a third thread: every object stays intact and no block is handed out twice. The
// maker cuts past its small chunks into huge-page ones, so both kinds are in play.
TEST(ObjectMemory, BlocksMoveBetweenThreadsAndOutliveTheirMaker) {
    constexpr int kCount = 200000;  // about 10 MB of strings, past a thread's own lists
    std::vector<Ref<String>> made;
    made.reserve(kCount);
    std::thread maker([&] {
        for (int i = 0; i < kCount; ++i) made.push_back(make<String>(textOf("made ", i)));
    });
    maker.join();
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(made[i]->utf8(), textOf("made ", i));
    made.clear();

    std::vector<Ref<Object>> again;
    again.reserve(kCount);
    std::thread user([&] {
        for (int i = 0; i < kCount; ++i) {
            // Sizes of several lists at once, mixed.
            if (i % 3 == 0) again.push_back(make<MutableArray>(std::vector<Ref<Object>>{make<String>(textOf("a ", i))}));
            else if (i % 3 == 1) again.push_back(make<MutableDictionary>());
            else again.push_back(make<String>(textOf("again ", i)));
        }
    });
    user.join();
    std::unordered_set<const Object*> distinct;
    for (const Ref<Object>& o : again) distinct.insert(o.get());
    EXPECT_EQ(distinct.size(), again.size());
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 == 0) {
            const auto* list = as<Array>(again[i].get());
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(as<String>(list->objectAtIndex(0))->utf8(), textOf("a ", i));
        } else if (i % 3 == 1) {
            ASSERT_NE(as<MutableDictionary>(again[i].get()), nullptr);
        } else {
            ASSERT_EQ(as<String>(again[i].get())->utf8(), textOf("again ", i));
        }
    }
}

// Blocks of both kinds and of sizes on either side of the pooled ones, made on one thread, freed
// on another and made again on a third: a block never overlaps another that is alive, whatever
// kind and size its memory served before.
TEST(ObjectMemory, BlocksOfEveryKindAndSizeStayApartAcrossThreads) {
    struct Made {
        unsigned char* p;
        size_t bytes;
        BlockKind kind;
    };
    const size_t sizes[] = {1, 16, 17, 120, 128, 1000, 1024, 1025, 4096};
    auto makeAll = [&](std::vector<Made>& out, int salt) {
        for (int round = 0; round < 2000; ++round)
            for (size_t bytes : sizes)
                for (BlockKind kind : {BlockKind::objects, BlockKind::arrays}) {
                    auto* p = static_cast<unsigned char*>(allocateBlock(bytes, kind));
                    std::memset(p, (round + salt + int(bytes)) & 0xff, bytes);
                    out.push_back({p, bytes, kind});
                }
    };
    auto intact = [&](const std::vector<Made>& all, int salt) {
        for (size_t i = 0; i < all.size(); ++i) {
            const int round = int(i / (std::size(sizes) * 2));
            const auto want = static_cast<unsigned char>((round + salt + int(all[i].bytes)) & 0xff);
            for (size_t b = 0; b < all[i].bytes; ++b)
                if (all[i].p[b] != want) return false;
        }
        return true;
    };
    std::vector<Made> first, second;
    std::thread([&] { makeAll(first, 0); }).join();
    ASSERT_TRUE(intact(first, 0));
    std::thread([&] {
        for (const Made& m : first) releaseBlock(m.p, m.bytes, m.kind);
    }).join();
    std::thread([&] { makeAll(second, 7); }).join();
    EXPECT_TRUE(intact(second, 7));
    for (const Made& m : second) releaseBlock(m.p, m.bytes, m.kind);
}

// The cast cache answers per dynamic type: a miss for one type must not turn into a hit for
// another, whatever order the questions come in.
TEST(ObjectMemory, CastsAnswerPerDynamicType) {
    Ref<Object> values[] = {make<String>("s"), make<MutableString>(), make<Array>(), make<MutableArray>(),
                            make<Dictionary>(), make<MutableDictionary>()};
    for (int round = 0; round < 3; ++round)
        for (const Ref<Object>& v : values) {
            const bool isString = v->isKindOf<String>();
            EXPECT_EQ(as<String>(v.get()) != nullptr, isString);
            EXPECT_EQ(as<MutableString>(v.get()) != nullptr, v->isKindOf<MutableString>());
            EXPECT_EQ(as<Array>(v.get()) != nullptr, v->isKindOf<Array>());
            EXPECT_EQ(as<MutableArray>(v.get()) != nullptr, v->isKindOf<MutableArray>());
            EXPECT_EQ(as<Dictionary>(v.get()) != nullptr, v->isKindOf<Dictionary>());
            if (isString) {
                EXPECT_EQ(static_cast<Object*>(as<String>(v.get())), v.get());
            }
        }
}
