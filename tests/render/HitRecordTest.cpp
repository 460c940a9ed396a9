// The order of hit records: depth first, then picking priority, then the name path; and a sort
// that stays safe when overlapping depth ranges make that order cyclic.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Quelcom.h"
#include "render/HitRecord.h"

using namespace vx;

namespace {

// A node whose picking priority is chosen by the test; lower numbers come first where depth ranges
// overlap.
class Prioritised : public Quelcom {
public:
    explicit Prioritised(uint32_t p) : p_(p) {}
    uint32_t pickingPriority() const override { return p_; }

private:
    uint32_t p_;
};

TEST(HitRecordTest, CompareOrdersByDepthThenPriorityThenNames) {
    Ref<Quelcom> point = make<Prioritised>(1), contour = make<Prioritised>(2), surface = make<Prioritised>(3),
                 plain = make<Quelcom>();
    struct Case {
        const char* what;
        // The values are the object, maximum depth, minimum depth, height of the name path and
        // last name, in that order.
        HitRecord a, b;
        int expected;
    };
    const Case cases[] = {
        {"wholly in front", {surface.get(), 10, 5, 2, 0}, {point.get(), 30, 11, 2, 0}, -1},
        {"wholly behind", {point.get(), 30, 11, 2, 0}, {surface.get(), 10, 5, 2, 0}, 1},
        {"depths compare unsigned", {surface.get(), 0x7fffffff, 1, 2, 0}, {point.get(), 0xffffffff, 0x80000000u, 2, 0}, -1},
        {"overlap: point before contour", {contour.get(), 20, 10, 3, 0}, {point.get(), 25, 15, 2, 4}, 1},
        {"overlap: a node without priority comes last", {plain.get(), 20, 10, 2, 0}, {surface.get(), 20, 10, 2, 0}, 1},
        {"same height: larger last name first", {point.get(), 20, 10, 2, 3}, {point.get(), 20, 10, 2, 5}, 1},
        {"same height and name", {point.get(), 20, 10, 2, 5}, {point.get(), 21, 9, 2, 5}, 0},
        {"other heights: the shorter path first", {point.get(), 20, 10, 4, 9}, {point.get(), 20, 10, 3, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a.compare(c.b), c.expected);
        // Swapping the operands must flip the sign, and a tie must stay 0.
        EXPECT_EQ(c.b.compare(c.a), -c.expected);
    }
}

TEST(HitRecordTest, OtherOrdersUseHeightAndMaximumDepth) {
    const HitRecord tallNear(nullptr, 10, 0, 5, 0), shortNear(nullptr, 10, 0, 2, 0), tallFar(nullptr, 90, 0, 5, 0);
    // compare2 puts the taller path first even when it is farther away, then the smaller maximum
    // depth. compare3 asks in the reverse order: depth first, then height.
    EXPECT_EQ(tallFar.compare2(shortNear), -1);
    EXPECT_EQ(tallNear.compare2(tallFar), -1);
    EXPECT_EQ(shortNear.compare3(tallFar), -1);
    EXPECT_EQ(tallNear.compare3(shortNear), -1);
    // Minimum depth and last name differ here, yet compare2 reports a tie.
    EXPECT_EQ(tallNear.compare2(HitRecord(nullptr, 10, 7, 5, 3)), 0);
}

TEST(HitRecordTest, SortingACyclicOrderEndsDeterministicallyWithEveryRecord) {
    // A lies wholly in front of B; C overlaps both: its priority puts it before A, and its last
    // name after B. A < B < C < A.
    Ref<Quelcom> p1 = make<Prioritised>(1), p2 = make<Prioritised>(2);
    // The depth ranges are a 0 to 1, b 2 to 3 and c 0 to 3, so a and b are separate while c
    // overlaps both.
    const HitRecord a(p2.get(), 1, 0, 1, 0), b(p1.get(), 3, 2, 1, 5), c(p1.get(), 3, 0, 1, 0);
    ASSERT_EQ(a.compare(b), -1);
    ASSERT_EQ(b.compare(c), -1);
    ASSERT_EQ(c.compare(a), -1);
    std::vector<HitRecord> base;
    // Gives 101 copies of a and 100 each of b and c. Such an order breaks the strict weak ordering
    // that std::sort requires, so the sort must cope with it without losing or doubling a record.
    for (int i = 0; i < 301; ++i) base.push_back(i % 3 == 0 ? a : i % 3 == 1 ? b : c);
    std::vector<HitRecord> first = base, second = base;
    HitRecord::sort(first);
    HitRecord::sort(second);
    ASSERT_EQ(first.size(), base.size());
    // The object tells a from the other two, and the minimum depth, 2 or 0, tells b from c.
    auto same = [](const HitRecord& x, const HitRecord& y) {
        return x.object() == y.object() && x.minDepth() == y.minDepth() && x.lastOnStack() == y.lastOnStack();
    };
    for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(same(first[i], second[i])) << i;
    for (const HitRecord& kind : {a, b, c})
        EXPECT_EQ(std::count_if(first.begin(), first.end(), [&](const HitRecord& r) { return same(r, kind); }),
                  std::count_if(base.begin(), base.end(), [&](const HitRecord& r) { return same(r, kind); }));
}

TEST(HitRecordTest, SortPutsThePointBeforeTheSurfaceAndKeepsTiesInOrder) {
    Ref<Quelcom> point = make<Prioritised>(1), surface = make<Prioritised>(3);
    // The surface at 1 to 9 clears the rest, which begin at 10. The points at 20 to 40 overlap the
    // surfaces at 10 to 50 and win by priority 1 against 3. Within equal heights the larger last
    // name leads: 5 before 3, and 1 before 0.
    std::vector<HitRecord> hits = {{surface.get(), 50, 10, 3, 0}, {point.get(), 40, 20, 2, 3}, {point.get(), 40, 20, 2, 5},
                                   {surface.get(), 9, 1, 3, 0},   {surface.get(), 50, 10, 3, 1}};
    HitRecord::sort(hits);
    EXPECT_EQ(hits[0].maxDepth(), 9u);  // wholly in front of everything
    EXPECT_EQ(hits[1].lastOnStack(), 5u);
    EXPECT_EQ(hits[2].lastOnStack(), 3u);
    EXPECT_EQ(hits[3].lastOnStack(), 1u);
    EXPECT_EQ(hits[4].lastOnStack(), 0u);
}

TEST(HitRecordTest, DescriptionNamesTheObjectHeightAndLastName) {
    Ref<Quelcom> n = make<Quelcom>();
    const HitRecord r(n.get(), 9, 1, 3, 7);
    // The depths 9 and 1 do not appear in the text.
    EXPECT_EQ(r.description(), "<Hit " + n->description() + " height 3 last 7>");
}

}  // namespace
