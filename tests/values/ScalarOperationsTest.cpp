/*
 * Checks the operations that compute a single number from operand nodes: a two-step linear
 * formula, a value with a unit, a coordinate or length or angle, a function of one variable, and a
 * product of two edges. Each test builds a result node with its operation, connects operands under
 * string keys, runs the operation and reads the answer code, the status bits and the value.
 * Results start at -99 in most tables, so an untouched value can be told from a computed one. Some
 * tests change operands and indirections between runs, since an operation must not go on using an
 * operand it found earlier.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>

#include "values/Absolut.h"
#include "values/Coord.h"
#include "values/Function.h"
#include "values/Linear.h"
#include "values/Parameter.h"
#include "values/Tri.h"
#include "values/ValuesTestSupport.h"
#include "values/Vector.h"

namespace vx {
namespace {

class ScalarOperationsTest : public vxtest::ValuesTest {};

// Float precision, because the results it is compared with are floats.
constexpr float kPi = std::numbers::pi_v<float>;

// A node computed by Op, its operands connected by key.
template <class Op>
struct Computed {
    // The node holds the result, and the operation that computes it is reached through the node.
    Ref<Quelcom> node = Operation::makeNode<Op>();
    Computed() = default;
    // A second holder would detach the shared node in its destructor while the first still uses
    // it.
    Computed(const Computed&) = delete;
    // Operands keep their users: detaching breaks the cycle.
    ~Computed() { node->detachQuelcom(); }
    // The cast is not checked; it holds because makeNode was given this same Op.
    Op& op() const { return *static_cast<Op*>(node->operation()); }
    // This cast relies on the node being a Parameter, which the last test in the file checks for
    // the five operations used here.
    Parameter& result() const { return *static_cast<Parameter*>(node.get()); }
    // A null operand clears the key, as the tests of changing operands use it.
    void connect(const char* key, Quelcom* operand) { op().connect(operand, key); }
    // updateDefinition, then performOperation.
    uint32_t run() {
        // This step looks at the operands and sets status() and defined(). Skipping it after a
        // change of operand would leave the run with an outdated verdict.
        op().updateDefinition();
        // The answer is 2 for a completed computation, 1 when the operands or the arithmetic do
        // not allow one, and 0 when the result equals the value already held, as with the floor
        // function below. After a 1 the old value stays.
        return op().performOperation();
    }
};

struct LinearCase {
    // Two steps packed in one number: flavor / 16 picks the first, flavor % 16 the second. The
    // default 18 is 0x12, so step 1 (times x) comes first and step 2 (plus x) second.
    uint32_t flavor;
    float reference;
    // The factor feeds the first step and the modifier the second. An empty one is left
    // unconnected, and the step then uses a default: 1 to multiply or divide, 0 to add, and 2 for
    // modulo, where the result can therefore change.
    std::optional<float> factor;
    std::optional<float> modifier;
    uint32_t code;
    float value;  // the result's value after the run (it starts at -99)
};

TEST_F(ScalarOperationsTest, LinearModes) {
    const LinearCase cases[] = {
        {18, 3, 2, 1, 2, 7},                   // reference * factor + modifier
        {18, 3, {}, {}, 2, 3},                 // without operands: unchanged
        {0x00, 3, {}, {}, 2, 12},              // double, double
        {0x12, 3, 4, 5, 2, 17},
        {0x39, 3, {}, {}, 2, 4},               // add 1, then 9: unchanged
        {0x4f, 3, 5, {}, 2, -2},               // subtract x; 15 above 9 unchanged
        {0x5a, 3, {}, {}, 2, 2},               // subtract 1; 10 unchanged
        {0x61, 3, 4, {}, 2, 0.75f},            // divide by x
        {0x61, 3, {}, {}, 2, 3},               // divide without operand: by 1
        {0x60, 3, 0, {}, 1, -99},              // division by 0: nothing set
        {0x70, 3, {}, {}, 2, 3},               // halve, double
        {0x81, -1, {}, {}, 2, 1},              // -1 mod 2 = -1, + 2; then x 1
        {0x80, 7.5f, 2, {}, 2, 3.0f},          // 7.5 mod 2 = 1.5, doubled
        {0x81, -7.5f, 2, 3, 2, 1.5f},          // -1.5 + 2 = 0.5; x 3
        {0x80, 5, 0, {}, 1, -99},              // modulo 0 is undefined
        {0x18, 5, 3, {}, 2, 1},                // 5 x 3 = 15 mod 2 = 1 (modifier absent: divisor 2)
        {0x18, 5, 3, 4, 2, 3},                 // 15 mod 4
        {0x16, 5, 3, 0, 1, -99},               // the second step fails: nothing set
        {0x106, 3, {}, {}, 2, 3},              // high mode 16: unchanged; 6 without operand: by 1
    };
    for (const LinearCase& c : cases) {
        // A new node for each case, so no operand or status carries over from the case before.
        Computed<Linear> l;
        l.op().setFlavor(c.flavor);
        // No case expects -99 from a successful run, so finding it afterwards means that nothing
        // was written.
        l.result().setValue(-99);
        Ref<Parameter> ref = Parameter::withValue(c.reference);
        l.connect("Reference parameter", ref);
        Ref<Parameter> factor = c.factor ? Parameter::withValue(*c.factor) : nullptr;
        Ref<Parameter> modifier = c.modifier ? Parameter::withValue(*c.modifier) : nullptr;
        if (factor) l.connect("Linear factor", factor);
        if (modifier) l.connect("Affine modifier", modifier);
        EXPECT_EQ(l.run(), c.code) << "flavor 0x" << std::hex << c.flavor;
        // Exact comparison works because the inputs and results of these cases are small numbers
        // that a float holds exactly.
        EXPECT_EQ(l.result().value(), c.value) << "flavor 0x" << std::hex << c.flavor;
    }
}

TEST_F(ScalarOperationsTest, LinearWithoutReferenceStartsFromZero) {
    Computed<Linear> l;
    Ref<Parameter> m = Parameter::withValue(4);
    l.connect("Affine modifier", m);
    // A missing reference counts as 0 and is no error: 0 x 1 + 4 = 4.
    EXPECT_EQ(l.run(), 2u);
    EXPECT_EQ(l.result().value(), 4.0f);
    EXPECT_EQ(l.op().flavor(), 18u);  // the default
}

TEST_F(ScalarOperationsTest, LinearFollowsItsOperandsFromRunToRun) {
    // Operands found once must still be the current ones after every kind of change.
    Computed<Linear> l;
    Ref<Parameter> a = Parameter::withValue(3), b = Parameter::withValue(5), k = Parameter::withValue(2);
    // This node only stands for another one; through it the operation reads a, and later b.
    Ref<Quelcom> alias = make<Quelcom>();
    alias->setIndirection(a);
    l.connect("Reference parameter", alias);
    l.connect("Linear factor", k);
    EXPECT_EQ(l.run(), 2u);
    EXPECT_EQ(l.result().value(), 6.0f);
    // The alias moves: only its resolution changes, not the table.
    alias->setIndirection(b);
    // Moving the alias does not touch the operation, so it has to look up again which node stands
    // behind each operand. After that the run gives 5 x 2 = 10.
    l.op().resolveIndirections();
    EXPECT_EQ(l.run(), 2u);
    EXPECT_EQ(l.result().value(), 10.0f);
    // To a node of another class: the reference is refused.
    Ref<Vector> v = Vector::with(1, 2, 3);
    alias->setIndirection(v);
    l.op().resolveIndirections();
    EXPECT_EQ(l.run(), 1u);
    // 256 marks a reference of the wrong class. A Vector has no single number to start from, so
    // the operation is also undefined.
    EXPECT_EQ(l.op().status(), 256u);
    EXPECT_FALSE(l.op().defined());
    // A refusal does not stick: pointing the alias back at a gives 3 x 2 = 6 again.
    alias->setIndirection(a);
    l.op().resolveIndirections();
    EXPECT_EQ(l.run(), 2u);
    EXPECT_EQ(l.result().value(), 6.0f);
    // A new factor, then none; a new flavor.
    l.connect("Linear factor", b);
    EXPECT_EQ(l.run(), 2u);
    EXPECT_EQ(l.result().value(), 15.0f);
    // Clearing the key brings back the default factor, so 3 x 1 = 3 and not the 15 of the run
    // before.
    l.connect("Linear factor", nullptr);
    EXPECT_EQ(l.run(), 2u);
    EXPECT_EQ(l.result().value(), 3.0f);
    l.connect("Linear factor", k);
    l.op().setFlavor(0x02);  // doubled, plus nothing: a factor on a step that takes none
    EXPECT_EQ(l.run(), 1u);
    EXPECT_EQ(l.op().status(), 2048u);
    l.op().setFlavor(Linear::kDefaultFlavor);
    // The table itself changes: the key is declared again, empty.
    l.op().addOperandWithKey("Linear factor");
    EXPECT_EQ(l.run(), 2u);
    EXPECT_EQ(l.result().value(), 3.0f);
}

TEST_F(ScalarOperationsTest, LinearInAPassFollowsEveryLinkChange) {
    // The engine resolves an indirected operation again only when some link has changed since:
    // each change below must still reach the computation.
    Computed<Linear> l;
    Computed<Linear> alias;  // computed by an operation that may stand for another node
    Ref<Parameter> a = Parameter::withValue(3), b = Parameter::withValue(5), k = Parameter::withValue(2);
    Ref<Vector> v = Vector::with(1, 2, 3);
    alias.node->setIndirection(a);
    l.connect("Reference parameter", alias.node);
    l.connect("Linear factor", k);
    // Guards the setup: the steps below are about operations with an indirected operand, so the
    // alias must be recognised as one.
    ASSERT_TRUE(l.op().indirected());
    uint32_t id = 1;
    auto pass = [&] {
        // Each pass gets an id of its own, and a node is marked with it before it is updated with
        // it. The alias goes first because the linear operation reads its result.
        ++id;
        alias.node->markAsUpdate(id);
        alias.node->autoUpdate(id);  // an operand with an operation is usable once computed
        l.node->markAsUpdate(id);
        return l.node->autoUpdate(id);
    };
    struct Step {
        // The steps build on one another: each changes the links left by the one before, so
        // reordering them changes the expected values.
        std::function<void()> change;
        uint32_t answer;  // 1 computed, 0 irregular
        // After an irregular pass this is still the value of the pass before, which is why 10
        // stays through the two refusals.
        float value;
        uint32_t status;
    };
    const Step steps[] = {
        {[] {}, 1, 6.0f, 0},
        {[] {}, 1, 6.0f, 0},  // nothing moved
        {[&] { alias.node->setIndirection(b); }, 1, 10.0f, 0},
        {[&] { l.op().setFlavor(0x02); }, 0, 10.0f, 2048},  // a factor on a step that takes none
        {[&] { l.op().setFlavor(Linear::kDefaultFlavor); }, 1, 10.0f, 0},
        {[&] { alias.node->setIndirection(v); }, 0, 10.0f, 256},
        {[&] { alias.node->setIndirection(a); }, 1, 6.0f, 0},
        {[&] { l.connect("Linear factor", b); }, 1, 15.0f, 0},
        {[&] { l.op().addOperandWithKey("Linear factor"); }, 1, 3.0f, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].change();
        EXPECT_EQ(pass(), steps[i].answer);
        EXPECT_EQ(l.result().value(), steps[i].value);
        EXPECT_EQ(l.op().status(), steps[i].status);
    }
}

struct StatusCase {
    uint32_t flavor;
    // For the factor and the modifier, a Parameter is accepted and a Vector refused, and with both
    // flags false the key stays unconnected. The reference is connected in each case, as a Vector
    // or as a Parameter of 1.
    bool vectorReference, factorParameter, factorVector, modifierParameter, modifierVector;
    // The bits add up. 256, 512 and 1024 mark a reference, factor or modifier of the wrong class
    // and make the operation undefined. 2048 and 4096 mark a factor or modifier given to a step
    // that takes none, and leave it defined.
    uint32_t status;
    bool defined;
};

TEST_F(ScalarOperationsTest, LinearStatus) {
    const StatusCase cases[] = {
        {18, false, true, false, true, false, 0, true},
        {18, true, false, false, false, false, 256, false},
        {18, false, false, true, false, false, 512, false},
        {18, false, false, false, false, true, 1024, false},
        {18, true, false, true, false, true, 256 + 512 + 1024, false},
        {0x30, false, true, false, false, false, 2048, true},   // add 1 takes no factor
        {0x05, false, false, false, true, false, 4096, true},   // subtract 1 takes no modifier
        {0x77, false, true, false, true, false, 2048 + 4096, true},
        {0x00, false, true, false, true, false, 2048 + 4096, true},
        {0x99, false, true, false, true, false, 0, true},       // unchanged modes ignore operands
        {0x88, false, true, false, true, false, 0, true},
    };
    for (const StatusCase& c : cases) {
        Computed<Linear> l;
        l.op().setFlavor(c.flavor);
        l.result().setValue(-99);
        Ref<Quelcom> ref = c.vectorReference ? Ref<Quelcom>(Vector::with(1, 2, 3)) : Ref<Quelcom>(Parameter::withValue(1));
        l.connect("Reference parameter", ref);
        // Each branch is wrapped in the base reference type because a conditional expression needs
        // one common type for Parameter and Vector.
        Ref<Quelcom> factor = c.factorParameter ? Ref<Quelcom>(Parameter::withValue(2))
                              : c.factorVector  ? Ref<Quelcom>(Vector::with(0, 0, 0))
                                                : nullptr;
        Ref<Quelcom> modifier = c.modifierParameter ? Ref<Quelcom>(Parameter::withValue(2))
                                : c.modifierVector  ? Ref<Quelcom>(Vector::with(0, 0, 0))
                                                    : nullptr;
        if (factor) l.connect("Linear factor", factor);
        if (modifier) l.connect("Affine modifier", modifier);
        const uint32_t code = l.run();
        EXPECT_EQ(l.op().status(), c.status) << "flavor 0x" << std::hex << c.flavor;
        EXPECT_EQ(l.op().defined(), c.defined) << "flavor 0x" << std::hex << c.flavor;
        // A nonzero status stops the run even where defined() stays true, so the -99 must survive
        // in these cases.
        if (c.status != 0) {
            EXPECT_EQ(code, 1u);
            EXPECT_EQ(l.result().value(), -99.0f);
        }
    }
}

// Every step is one float32 fused multiply-add: the results match fmaf bit for bit, and the
// division is a multiplication by the rounded reciprocal, not a division.
TEST_F(ScalarOperationsTest, LinearIsBitExactAgainstFmaf) {
    // A fixed seed, so that a failure comes back with the same numbers on the same standard
    // library.
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    int divisionDiffers = 0;
    for (int i = 0; i < 20000; ++i) {
        const float r = dist(gen), x = dist(gen), y = dist(gen);
        struct Expect {
            uint32_t flavor;
            float value;
        };
        // The reciprocal is rounded once and the product with it a second time, so r * k can
        // differ from r / x in the last bit.
        const float k = 1.0f / x;
        // The inner call is the first step and the outer one the second, each of the form v *
        // factor + term. Steps that only add use a factor of 1, and steps that only scale use a
        // term of 0. Flavor 0x64 thus divides by x through k and then subtracts y.
        const Expect expects[] = {
            {18, std::fmaf(std::fmaf(r, x, 0.0f), 1.0f, y)},
            {0x64, std::fmaf(std::fmaf(r, k, 0.0f), 1.0f, -y)},
            {0x07, std::fmaf(std::fmaf(r, 2.0f, 0.0f), 0.5f, 0.0f)},
            {0x35, std::fmaf(std::fmaf(r, 1.0f, 1.0f), 1.0f, -1.0f)},
        };
        // Counts the samples where the two ways of dividing disagree. At least one is needed, as
        // otherwise the 0x64 case could not show which way is used.
        if (std::fmaf(r, k, 0.0f) != r / x) ++divisionDiffers;
        for (const Expect& e : expects) {
            Computed<Linear> l;
            l.op().setFlavor(e.flavor);
            Ref<Parameter> pr = Parameter::withValue(r), px = Parameter::withValue(x), py = Parameter::withValue(y);
            l.connect("Reference parameter", pr);
            // An operand on a step that takes none would set 2048 or 4096 and stop the run, so
            // each half of the flavor is asked first.
            if (!Linear::takesNoOperand(e.flavor / 16)) l.connect("Linear factor", px);
            if (!Linear::takesNoOperand(e.flavor % 16)) l.connect("Affine modifier", py);
            ASSERT_EQ(l.run(), 2u);
            // The bits are compared because == would accept 0 for -0. Asserting stops at the first
            // mismatch, where expecting could print up to 80000 of them.
            ASSERT_EQ(std::bit_cast<uint32_t>(l.result().value()), std::bit_cast<uint32_t>(e.value))
                << "flavor 0x" << std::hex << e.flavor << " r=" << r << " x=" << x << " y=" << y;
        }
    }
    EXPECT_GT(divisionDiffers, 0);
}

TEST_F(ScalarOperationsTest, LinearModuloKeepsTheSignRule) {
    struct Case {
        float v, d, expected;
    };
    // The remainder has the sign of v, and a negative one gets the divisor added once. So -5.5 mod
    // 2 gives -1.5 + 2 = 0.5, whereas -5.5 mod -2 gives -1.5 - 2 = -3.5 and stays negative. A
    // positive remainder ignores the divisor's sign.
    const Case cases[] = {{5.5f, 2, 1.5f}, {-5.5f, 2, 0.5f}, {5.5f, -2, 1.5f}, {-5.5f, -2, -3.5f}, {-4, 2, 0}};
    for (const Case& c : cases) {
        float v = c.v;
        // The step works in place on v and answers whether it was possible, as with a divisor
        // other than 0.
        ASSERT_TRUE(Linear::step(Linear::kModulo, c.d, v));
        EXPECT_EQ(v, c.expected) << c.v << " mod " << c.d;
    }
}

TEST_F(ScalarOperationsTest, AbsolutUnits) {
    struct Case {
        uint32_t flavor;
        float expected;
    };
    // Kept in double, so the expected values are rounded to float only once, at the end.
    const double b = 2.0;
    // Each flavor scales the baseline of 2: 1 to 4 by pi, pi / 2, pi / 3 and pi / 4, 5 to 7 by a
    // half, a third and a quarter, 8 and 9 by a tenth and a hundredth. A flavor above 9 gives 0,
    // not the bare baseline.
    const Case cases[] = {
        {0, 2.0f},
        {1, float(b * std::numbers::pi)},
        {2, float(b * (std::numbers::pi / 2))},
        {3, float(b * std::numbers::pi / 3)},
        {4, float(b * (std::numbers::pi / 4))},
        {5, 1.0f},
        {6, float(b / 3)},
        {7, 0.5f},
        {8, float(b * 0.1)},
        {9, float(b * 0.01)},
        {10, 0.0f},
        {42, 0.0f},
    };
    Computed<Absolut> a;
    a.op().setBaseline(2);
    for (const Case& c : cases) {
        a.op().setFlavor(c.flavor);
        EXPECT_EQ(a.op().valueWithBaseline(), c.expected) << c.flavor;
    }
}

TEST_F(ScalarOperationsTest, AbsolutTheValueAlwaysWins) {
    Computed<Absolut> a;
    // A new node already holds 1 while its baseline is 0, so the two need not agree before the
    // first run.
    EXPECT_EQ(a.result().value(), 1.0f);
    EXPECT_EQ(a.op().flavor(), 0u);
    EXPECT_EQ(a.op().baseline(), 0.0f);

    a.op().setFlavor(1);
    a.op().setBaseline(2);
    // This value equals the baseline 2 in units of pi, so the run has no reason to change flavor
    // or baseline.
    a.result().setValue(float(2 * std::numbers::pi));
    EXPECT_EQ(a.run(), 2u);
    EXPECT_EQ(a.op().flavor(), 1u);
    EXPECT_EQ(a.op().baseline(), 2.0f);

    // 5 does not match 2 pi. The run keeps the value and adapts the description to it: the plain
    // unit, with 5 as baseline.
    a.result().setValue(5);
    EXPECT_EQ(a.run(), 2u);
    EXPECT_EQ(a.op().flavor(), 0u);
    EXPECT_EQ(a.op().baseline(), 5.0f);
    EXPECT_EQ(a.result().value(), 5.0f);
}

TEST_F(ScalarOperationsTest, CoordFlavors) {
    struct Case {
        uint32_t flavor;
        Vec3f reference;
        std::optional<Vec3f> origin;
        uint32_t code;
        float value;  // starts at -99
    };
    // Flavors 0 to 2 read x, y and z, 3 the length, and 4 the angle from the x axis, counted from
    // 0 up to 2 pi: (0, -1, 0) gives 3 pi / 2 and not -pi / 2. A connected origin is subtracted
    // first, so (4, 6, 1) seen from (1, 2, 1) is (3, 4, 0) with length 5. At the origin itself
    // there is no angle, and the run answers 1.
    const Case cases[] = {
        {0, {1, 2, 3}, {}, 2, 1},
        {1, {1, 2, 3}, {}, 2, 2},
        {2, {1, 2, 3}, {}, 2, 3},
        {3, {3, 4, 0}, {}, 2, 5},
        {3, {4, 6, 1}, Vec3f{1, 2, 1}, 2, 5},
        {4, {0, -1, 0}, {}, 2, float(2 * std::numbers::pi - std::numbers::pi / 2)},
        {4, {0, 1, 0}, {}, 2, kPi / 2},
        {4, {-1, 0, 0}, {}, 2, kPi},
        {4, {1, 0, 0}, {}, 2, 0},
        {4, {0, 0, 0}, {}, 1, -99},
        {4, {1, 1, 1}, Vec3f{1, 1, 1}, 1, -99},
        {7, {1, 2, 3}, {}, 2, -99},  // unknown flavor: changed, value left
    };
    for (const Case& c : cases) {
        Computed<Coord> k;
        k.op().setFlavor(c.flavor);
        k.result().setValue(-99);
        Ref<Vector> ref = Vector::with(c.reference.x, c.reference.y, c.reference.z);
        k.connect("Reference", ref);
        Ref<Vector> origin = c.origin ? Vector::with(c.origin->x, c.origin->y, c.origin->z) : nullptr;
        if (origin) k.connect("Origin", origin);
        EXPECT_EQ(k.run(), c.code) << "flavor " << c.flavor;
        // The angles go through rounded steps, so a few units in the last place are tolerated
        // here.
        EXPECT_FLOAT_EQ(k.result().value(), c.value) << "flavor " << c.flavor;
    }
}

TEST_F(ScalarOperationsTest, CoordAngleClampsTheQuotient) {
    // For a tiny x its square underflows to a denormal and the length comes out shorter than x:
    // the quotient passes 1 and the arc cosine would be NaN.
    float x = 0;
    // Tries values one percent apart until the length is too short. Asking for l > 0 skips the
    // smallest ones, whose square vanishes completely and which would have no angle at all.
    for (float t = 1e-23f; t < 1e-22f; t *= 1.01f)
        if (const float l = Vector::with(t, 0, 0)->length(); l > 0.0f && l < t) {
            x = t;
            break;
        }
    // Without a value found, the rest of the test would run on 0 and say nothing about the clamp.
    ASSERT_GT(x, 0.0f);
    Computed<Coord> k;
    k.op().setFlavor(4);
    Ref<Vector> ref = Vector::with(x, 0, 0);
    k.connect("Reference", ref);
    EXPECT_EQ(k.run(), 2u);
    // Clamped to 1, the quotient has an arc cosine of exactly 0, so no tolerance is needed.
    EXPECT_EQ(k.result().value(), 0.0f);
}

TEST_F(ScalarOperationsTest, CoordStatus) {
    Computed<Coord> none;
    EXPECT_EQ(none.run(), 1u);
    // 1 marks the missing reference. The origin is missing as well but adds no bit, since it is
    // optional.
    EXPECT_EQ(none.op().status(), 1u);
    EXPECT_FALSE(none.op().defined());

    Computed<Coord> wrong;
    Ref<Parameter> p = Parameter::withValue(1);
    wrong.connect("Reference", p);
    wrong.connect("Origin", p);
    EXPECT_EQ(wrong.run(), 1u);
    // A reference of the wrong class sets 256 but not 1: it counts as refused, not as missing.
    EXPECT_EQ(wrong.op().status(), 256u + 512u);

    Computed<Coord> noRefBadOrigin;
    noRefBadOrigin.connect("Origin", p);
    noRefBadOrigin.run();
    EXPECT_EQ(noRefBadOrigin.op().status(), 1u + 512u);
}

TEST_F(ScalarOperationsTest, FunctionFlavors) {
    struct Case {
        uint32_t flavor;
        float x;
        uint32_t code;
        float value;  // starts at -99
    };
    // Flavor 0 is the reciprocal, undefined at 0 and at -0. Flavor 1 rounds down, so -2.5 gives -3
    // and not -2. Flavor 2 is the logarithm to base ten, undefined at 0 and below.
    const Case cases[] = {
        {0, 4, 2, 0.25f},
        {0, 0, 1, -99},
        {0, -0.0f, 1, -99},
        {1, 2.7f, 2, 2},
        {1, -2.5f, 2, -3},
        {2, 1000, 2, 3},
        {2, 0, 1, -99},
        {2, -1, 1, -99},
        {3, 0, 2, 1},
        {4, kPi / 2, 2, 1},
        {5, 3, 2, -99},  // other flavors: unchanged, changed answered
    };
    for (const Case& c : cases) {
        Computed<Function> f;
        f.op().setFlavor(c.flavor);
        f.result().setValue(-99);
        Ref<Parameter> x = Parameter::withValue(c.x);
        f.connect("x in f(x)", x);
        EXPECT_EQ(f.run(), c.code) << "flavor " << c.flavor << " x " << c.x;
        EXPECT_FLOAT_EQ(f.result().value(), c.value) << "flavor " << c.flavor << " x " << c.x;
        // defined() depends on the operand's value too: the reciprocal of 0 makes it false
        // although x is a proper Parameter.
        EXPECT_EQ(f.op().defined(), c.code == 2);
    }
}

TEST_F(ScalarOperationsTest, FunctionFloorAnswersNoChangeWhenTheSame) {
    Computed<Function> f;
    f.op().setFlavor(Function::kFloor);
    Ref<Parameter> x = Parameter::withValue(2.7f);
    f.connect("x in f(x)", x);
    EXPECT_EQ(f.run(), 2u);
    EXPECT_EQ(f.result().value(), 2.0f);
    // 2.9 still rounds down to the 2 already held, so the answer is 0. Only 3.1 brings a new
    // value, 3, and with it a 2.
    x->setValue(2.9f);
    EXPECT_EQ(f.run(), 0u);
    x->setValue(3.1f);
    EXPECT_EQ(f.run(), 2u);
    EXPECT_EQ(f.result().value(), 3.0f);
}

TEST_F(ScalarOperationsTest, FunctionStatus) {
    Computed<Function> none;
    EXPECT_EQ(none.run(), 1u);
    EXPECT_EQ(none.op().status(), 1u);
    Computed<Function> wrong;
    Ref<Vector> v = Vector::with(0, 0, 0);
    wrong.connect("x in f(x)", v);
    EXPECT_EQ(wrong.run(), 1u);
    EXPECT_EQ(wrong.op().status(), 256u);
}

TEST_F(ScalarOperationsTest, TriEdges) {
    struct Case {
        uint32_t flavor;
        Vec3f reference;
        std::optional<Vec3f> axle;
        Vec3f third;
        uint32_t code;
        float value;  // starts at -99
    };
    // Both edges start at the reference point, one to the axle and one to the third point. Flavor
    // 0 is their dot product, 2 x 1 + 0 x 3 = 2, and flavor 1 the z of their cross product, 2 x 3
    // - 0 x 1 = 6. Without an axle the first edge acts as (1, 0, 0), so the third point (0, 2, 0)
    // gives 0 and 2.
    const Case cases[] = {
        {0, {0, 0, 0}, {}, {0, 2, 0}, 2, 0},
        {1, {0, 0, 0}, {}, {0, 2, 0}, 2, 2},
        {0, {1, 1, 0}, Vec3f{3, 1, 0}, {2, 4, 0}, 2, 2},   // (2,0,0) . (1,3,0)
        {1, {1, 1, 0}, Vec3f{3, 1, 0}, {2, 4, 0}, 2, 6},   // z of (2,0,0) x (1,3,0)
        {1, {1, 1, 0}, Vec3f{1, 1, 0}, {2, 4, 0}, 1, -99}, // an edge of length 0
        {0, {1, 1, 1}, {}, {1, 1, 1}, 1, -99},
    };
    for (const Case& c : cases) {
        Computed<Tri> t;
        t.op().setFlavor(c.flavor);
        t.result().setValue(-99);
        Ref<Vector> ref = Vector::with(c.reference.x, c.reference.y, c.reference.z);
        Ref<Vector> third = Vector::with(c.third.x, c.third.y, c.third.z);
        Ref<Vector> axle = c.axle ? Vector::with(c.axle->x, c.axle->y, c.axle->z) : nullptr;
        t.connect("Reference point", ref);
        t.connect("Third point", third);
        if (axle) t.connect("Axle point", axle);
        EXPECT_EQ(t.run(), c.code);
        EXPECT_EQ(t.result().value(), c.value);
    }
}

TEST_F(ScalarOperationsTest, TriStatus) {
    Ref<Parameter> p = Parameter::withValue(1);
    Ref<Vector> v = Vector::with(1, 0, 0);
    struct Case {
        // Plain pointers are enough here, because p and v above hold the nodes until the test
        // ends.
        Quelcom* reference;
        Quelcom* axle;
        Quelcom* third;
        uint32_t status;
    };
    // The reference and the third point are required and share bit 1, so missing both still gives
    // 1. The axle is optional. Wrong classes add 256, 512 and 1024 in key order, so a wrong
    // reference with no third point gives 256 + 1 = 257.
    const Case cases[] = {
        {v, nullptr, v, 0},
        {nullptr, nullptr, v, 1},
        {v, nullptr, nullptr, 1},
        {nullptr, nullptr, nullptr, 1},
        {p, p, p, 256 + 512 + 1024},
        {p, nullptr, nullptr, 257},
        {nullptr, p, v, 1 + 512},
    };
    for (const Case& c : cases) {
        Computed<Tri> t;
        if (c.reference) t.connect("Reference point", c.reference);
        if (c.axle) t.connect("Axle point", c.axle);
        if (c.third) t.connect("Third point", c.third);
        const uint32_t code = t.run();
        EXPECT_EQ(t.op().status(), c.status);
        EXPECT_EQ(t.op().defined(), c.status == 0);
        if (c.status) {
            EXPECT_EQ(code, 1u);
        }
    }
}

TEST_F(ScalarOperationsTest, EveryScalarOperationMakesAParameter) {
    EXPECT_TRUE(Operation::makeNode<Linear>()->isKindOf<Parameter>());
    EXPECT_TRUE(Operation::makeNode<Absolut>()->isKindOf<Parameter>());
    EXPECT_TRUE(Operation::makeNode<Coord>()->isKindOf<Parameter>());
    EXPECT_TRUE(Operation::makeNode<Function>()->isKindOf<Parameter>());
    EXPECT_TRUE(Operation::makeNode<Tri>()->isKindOf<Parameter>());
    // The temporary lives until the comparison is done, and only then detaches its node, so the
    // operation can still be read here. The default flavor 3 is the length.
    EXPECT_EQ(Computed<Coord>().op().flavor(), 3u);
    // The order of the keys is checked along with their spelling, which the connect calls above
    // must match.
    EXPECT_EQ(Computed<Coord>().op().keys(), (std::vector<std::string>{"Reference", "Origin"}));
    EXPECT_EQ(Computed<Tri>().op().keys(),
              (std::vector<std::string>{"Reference point", "Axle point", "Third point"}));
    EXPECT_EQ(Computed<Linear>().op().keys(),
              (std::vector<std::string>{"Reference parameter", "Linear factor", "Affine modifier"}));
}

}  // namespace
}  // namespace vx
