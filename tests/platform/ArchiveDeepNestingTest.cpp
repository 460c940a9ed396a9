// Archives nest as deep as their objects link: a long chain of nodes nests a few levels per node.
// Reading and writing stop with an error before the stack runs out, and succeed on a large stack.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/Array.h"
#include "platform/StackRoom.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {
namespace {

Ref<Array> nestedLists(int depth) {
    Ref<MutableArray> inner = make<MutableArray>();
    Ref<Array> outer = inner;
    for (int i = 1; i < depth; ++i) {
        Ref<MutableArray> next = make<MutableArray>();
        next->addObject(outer.get());
        outer = next;
    }
    return outer;
}

int depthOf(Object* o) {
    int d = 0;
    while (auto* a = as<Array>(o)) {
        ++d;
        o = a->count() ? a->objectAtIndex(0) : nullptr;
    }
    return d;
}

// Releasing a deep list recurses too, so the lists are built and dropped on the large stack.
TEST(ArchiveDeepNesting, DeepArchiveNeedsALargeStackAndFailsCleanlyWithout) {
    constexpr int kDepth = 200000;
    std::vector<uint8_t> bytes;
    runWithLargeStack([&] {
        Ref<Array> root = nestedLists(kDepth);
        bytes = TypedArchiver::archivedDataWithRootObject(root.get());
        std::string error;
        Ref<Object> back = TypedUnarchiver::unarchiveObjectWithData(bytes, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(depthOf(back.get()), kDepth);
        EXPECT_EQ(TypedArchiver::archivedDataWithRootObject(back.get()), bytes);
    });

    // On an ordinary stack the reader refuses the nesting with an error rather than crashing.
    std::string error;
    Ref<Object> back;
    std::thread([&] { back = TypedUnarchiver::unarchiveObjectWithData(bytes, &error); }).join();
    EXPECT_FALSE(back);
    EXPECT_NE(error.find("stack"), std::string::npos) << error;
}

// Releasing a list nested far deeper than an ordinary stack could recurse frees it whole.
TEST(ArchiveDeepNesting, ReleasingADeepGraphDoesNotRecurseWithItsDepth) {
    struct Counted : Object {
        int* gone;
        explicit Counted(int* g) : gone(g) {}
        ~Counted() override { ++*gone; }
    };
    int gone = 0;
    int goneBeforeRelease = -1;
    std::thread([&] {
        Ref<MutableArray> inner = make<MutableArray>();
        inner->addObject(make<Counted>(&gone));
        Ref<Array> root = inner;
        inner = Ref<MutableArray>();
        for (int i = 0; i < 1000000; ++i) {
            Ref<MutableArray> next = make<MutableArray>();
            next->addObject(root.get());
            root = next;
        }
        goneBeforeRelease = gone;
        root = Ref<Array>();  // the last reference: the whole nesting goes, innermost object too
    }).join();
    EXPECT_EQ(goneBeforeRelease, 0);
    EXPECT_EQ(gone, 1);
}

TEST(ArchiveDeepNesting, ReadingStopsAtOneLimitWhateverTheStack) {
    std::vector<uint8_t> bytes;
    std::string error;
    Ref<Object> back;
    runWithLargeStack([&] {
        Ref<Array> root = nestedLists(TypedUnarchiver::kMaxNesting + 10);
        bytes = TypedArchiver::archivedDataWithRootObject(root.get());
        back = TypedUnarchiver::unarchiveObjectWithData(bytes, &error);
    });
    EXPECT_FALSE(back);
    EXPECT_NE(error.find("nested more than " + std::to_string(TypedUnarchiver::kMaxNesting)), std::string::npos) << error;
}

TEST(ArchiveDeepNesting, WriterStopsBeforeTheStackRunsOut) {
    std::string error;
    runWithLargeStack([&] {
        Ref<Array> root = nestedLists(200000);
        std::thread([&] {
            try {
                TypedArchiver::archivedDataWithRootObject(root.get());
            } catch (const ArchiveError& e) {
                error = e.what();
            }
        }).join();
    });
    EXPECT_NE(error.find("stack"), std::string::npos) << error;
}

TEST(ArchiveDeepNesting, LargeStackRethrowsOnTheCaller) {
    EXPECT_THROW(runWithLargeStack([] { throw std::runtime_error("inside"); }), std::runtime_error);
    size_t room = 0;
    runWithLargeStack([&] { room = stackRoomLeft(); });
    EXPECT_GT(room, kLargeStackBytes / 2);
}

}  // namespace
}  // namespace vx
