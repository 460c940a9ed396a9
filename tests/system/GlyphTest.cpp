// Glyph outlines against the font's own metrics: contour counts against the subpaths of the
// font's outlines, bounding boxes against the outline's extent, the advance and the line height,
// cubic curves sampled at seven points, the reference point, the size and the y flip; grouping
// per glyph, the font lookup and its fallback, formats with "ARG", line breaks, styled text,
// statuses; and the contours of a glyph drawn into a real view.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "GlyphTestSupport.h"
#include "collections/Container.h"
#include "geometry/Contour.h"
#include "platform/Array.h"
#include "platform/AttributedString.h"
#include "platform/Dictionary.h"
#include "platform/Font.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "render/GLContext.h"
#include "render/VXOpenGLView.h"
#include "render/ViewportCamera.h"
#include "support/KeyedData.h"
#include "system/Glyph.h"
#include "system/GlyphText.h"
#include "system/SystemRegistration.h"
#include "values/Data.h"
#include "values/Parameter.h"
#include "values/VXText.h"
#include "values/Vector.h"

namespace vx {
namespace {

using vxtest::dataOf;
using vxtest::Entries;

// Each test builds a Glyph node from a list of attributes, runs it, and compares the contours it
// leaves with an outline fetched straight from Qt for the same character. The fixture owns the
// nodes and attribute data until its teardown, so the references and raw contour pointers handed
// around stay borrowed. Contours are told apart by the "GLYPH" number in their dictionary, and
// their points are gathered into a bounding box or compared one by one. The font is laid out at 72
// pixels, so a SIZE of 1 scales Qt's coordinates by 1/72.
struct Box {
    // The extents start inverted, so the first point added sets all four. A box that got no point
    // keeps left above right and fails the comparisons made on it.
    float left = std::numeric_limits<float>::max(), right = -std::numeric_limits<float>::max();
    float bottom = std::numeric_limits<float>::max(), top = -std::numeric_limits<float>::max();
    void add(const Vector& v) {
        left = std::min(left, v.xCoord()), right = std::max(right, v.xCoord());
        bottom = std::min(bottom, v.yCoord()), top = std::max(top, v.yCoord());
    }
};

// A contour without a dictionary or without the number gives UINT32_MAX, which matches none of the
// character indexes the tests look for.
uint32_t glyphOf(const Quelcom& contour) {
    auto* n = as<Number>(contour.objDicIfAny() ? contour.objDicIfAny()->objectForKey("GLYPH") : nullptr);
    return n ? n->unsignedIntValue() : UINT32_MAX;
}

// The font's own view of one character at the layout size.
struct FontGlyph {
    QRawFont raw;
    quint32 index = 0;
    QPainterPath path;
    QFontMetricsF metrics;
    // The font is dereferenced unchecked, so the family must be installed and the GUI application
    // must exist; the suite's setup makes sure of both for DejaVu Sans.
    FontGlyph(const char* family, QChar c, bool serif = false)
        : metrics(*glyphtext::fontNamed(family)) {
        raw = QRawFont::fromFont(*glyphtext::fontNamed(family));
        // A character that yields no index falls back to 0.
        index = raw.glyphIndexesForString(QString(c)).value(0);
        // Qt's outline has its baseline at y = 0 and y growing downwards, so the parts above the
        // baseline have negative y.
        path = raw.pathForGlyph(index);
        (void)serif;
    }
    // A subpath begins at each move, so counting the moves counts the closed outlines: two for "A"
    // (outside and hole), three for "B".
    int subpaths() const {
        int n = 0;
        for (int i = 0; i < path.elementCount(); ++i) n += path.elementAt(i).type == QPainterPath::MoveToElement;
        return n;
    }
};

class GlyphTest : public ::testing::Test {
protected:
    // The application comes first because the font lookup needs Qt's text system, and the classes
    // are registered before a test makes its first node.
    static void SetUpTestSuite() {
        vxtest::ensureGuiApplication();
        registerSystemClasses();
        ASSERT_TRUE(glyphtext::fontNamed("DejaVu Sans")) << "fonts-dejavu-core is not installed";
    }
    // Results are emptied and nodes detached while kept_ still holds the attribute data, which is
    // released only when the fixture itself is destroyed.
    void TearDown() override {
        for (Ref<Quelcom>& n : made_) {
            if (auto* c = as<Container>(n.get())) c->removeAllObjects();
            n->detachQuelcom();
        }
    }
    // A glyph node on these attributes (and reference).
    Glyph& glyph(const Entries& attributes, Quelcom* reference = nullptr) {
        // The returned reference stays valid for the whole test because made_ holds the node that
        // owns the operation.
        Ref<Quelcom> node = Operation::makeNode<Glyph>();
        made_.push_back(node);
        auto& op = *static_cast<Glyph*>(node->operation());
        Ref<Data> d = dataOf(attributes);
        kept_.push_back(d);
        op.connect(d.get(), "Attributes");
        // Without a reference the key is left unconnected, and the tests then expect the text to
        // start at the origin (0, 0, 0).
        if (reference) op.connect(reference, "Reference");
        return op;
    }
    // The definition is refreshed before each computation, so operands connected or changed since
    // the last run are taken up. The tests expect 2 for a run that made contours and 1 for one
    // that could not.
    static uint32_t run(Glyph& g) {
        g.refreshDefinition();
        return g.performOperation();
    }
    // The cast is unchecked; it relies on a Glyph's node being a Container, which
    // OperandsOfTheWrongClassAddUpInTheStatus verifies.
    static Container& result(Glyph& g) { return *static_cast<Container*>(g.representant()); }
    // Walks the container depth first and keeps its order, so flat results and results grouped per
    // glyph give the same list. Members of other classes are passed over. The pointers are
    // borrowed and last only as long as the container holds the contours.
    static std::vector<Contour*> contours(Container& c) {
        std::vector<Contour*> out;
        for (const Ref<Quelcom>& m : c.content().span()) {
            if (auto* k = as<Contour>(m.get())) out.push_back(k);
            else if (auto* inner = as<Container>(m.get()))
                for (Contour* k : contours(*inner)) out.push_back(k);
        }
        return out;
    }
    static Box boxOf(const std::vector<Contour*>& list, uint32_t glyphIndex) {
        Box b;
        for (Contour* c : list)
            if (glyphOf(*c) == glyphIndex)
                for (const Ref<Vector>& v : c->vertices()) b.add(*v);
        return b;
    }
    std::vector<Ref<Quelcom>> made_;
    std::vector<Ref<Object>> kept_;
};

// "AB" must give 2 + 3 = 5 contours in text order, with A's box at the line's start and B's
// shifted right by A's advance.
TEST_F(GlyphTest, ATextBecomesClosedContoursPlacedByTheFontsMetrics) {
    Glyph& g = glyph({{"TEXT", str("AB")}, {"FONT", str("DejaVu Sans")}});
    ASSERT_EQ(run(g), 2u);
    const FontGlyph a("DejaVu Sans", 'A'), b("DejaVu Sans", 'B');
    ASSERT_EQ(a.subpaths(), 2);
    ASSERT_EQ(b.subpaths(), 3);
    const std::vector<Contour*> list = contours(result(g));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(g.contours(), 5u);
    EXPECT_EQ(g.maxExtensionCount(), 5u);
    std::vector<uint32_t> glyphs;
    for (Contour* c : list) {
        glyphs.push_back(glyphOf(*c));
        ASSERT_GE(c->segment(), 3u);
        // Closed by its first point, repeated once.
        EXPECT_EQ(c->vertex(0)->coords(), c->lastVertex()->coords());
        // The last vertex but one must differ from the last: an outline that already returns to
        // its start must not get a second closing point.
        EXPECT_NE(c->vertex(c->segment() - 2)->coords(), c->lastVertex()->coords());
        EXPECT_EQ(c->operation(), nullptr);
    }
    // The number is the character's position in the text, not the font's glyph index, and all the
    // contours of one character share it.
    EXPECT_EQ(glyphs, (std::vector<uint32_t>{0, 0, 1, 1, 1}));

    // SIZE 1: one em is one unit; the first line's baseline lies one ascent below the origin,
    // and y points up.
    const float s = 1.0f / 72, ascent = float(a.metrics.ascent()) * s, tolerance = 0.01f;
    const QRectF ra = a.path.boundingRect(), rb = b.path.boundingRect();
    const Box ba = boxOf(list, 0), bb = boxOf(list, 1);
    EXPECT_NEAR(ba.left, ra.left() * s, tolerance);
    EXPECT_NEAR(ba.right, ra.right() * s, tolerance);
    // Subtracting Qt's downward y flips it: an outline top at -36 lies 36/72 = 0.5 above the
    // baseline, which itself lies at -ascent.
    EXPECT_NEAR(ba.top, -ascent - ra.top() * s, tolerance);
    EXPECT_NEAR(ba.bottom, -ascent - ra.bottom() * s, tolerance);
    const float advance = float(a.metrics.horizontalAdvance(QChar('A'))) * s;
    EXPECT_NEAR(bb.left, advance + rb.left() * s, tolerance);
    EXPECT_NEAR(bb.right, advance + rb.right() * s, tolerance);
    EXPECT_NEAR(bb.top, -ascent - rb.top() * s, tolerance);
}

// The expected vertices are rebuilt from the font's path with the cubic formula written out here,
// then compared contour by contour in the order of the subpaths.
TEST_F(GlyphTest, EveryCurveAddsSevenPointsOfItsCubic) {
    // At size 72 and origin (10, 20, 5) a point of the outline maps to (10 + px, 20 - ascent - py).
    Ref<Vector> origin = Vector::with(10, 20, 5);
    Glyph& g = glyph({{"TEXT", str("O")}, {"FONT", str("DejaVu Sans")}, {"SIZE", Parameter::withValue(72)}}, origin.get());
    ASSERT_EQ(run(g), 2u);
    const FontGlyph o("DejaVu Sans", 'O');
    const std::vector<Contour*> list = contours(result(g));
    ASSERT_EQ(int(list.size()), o.subpaths());
    const float ascent = float(o.metrics.ascent());
    // An outline point (3, -50) lands at x = 13 and y = 70 - ascent; z is the origin's 5 for every
    // point.
    auto mapped = [&](QPointF p) { return Vec3f{float(10 + p.x()), float(20 - ascent - p.y()), 5}; };

    // Each subpath: its move, one point per line, seven per curve (the last on the end point).
    size_t contour = 0;
    QPointF start, current;
    std::vector<Vec3f> expected;
    // Compares the collected points with the next contour and moves on to the one after. A failed
    // ASSERT leaves only this lambda, so the remaining subpaths are still checked.
    auto check = [&] {
        ASSERT_LT(contour, list.size());
        const Contour& c = *list[contour++];
        // The counts must agree exactly, so one point too many at the closing would already fail
        // here.
        ASSERT_EQ(c.segment(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(c.vertex(int64_t(i))->xCoord(), expected[i].x, 1e-3) << i;
            EXPECT_NEAR(c.vertex(int64_t(i))->yCoord(), expected[i].y, 1e-3) << i;
            EXPECT_EQ(c.vertex(int64_t(i))->zCoord(), 5);
        }
    };
    for (int i = 0; i < o.path.elementCount(); ++i) {
        const QPainterPath::Element e = o.path.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            // A move ends the subpath before it; at the very first move nothing has been collected
            // yet.
            if (!expected.empty()) check();
            expected = {mapped(e)};
            start = current = e;
        } else if (e.type == QPainterPath::LineToElement) {
            expected.push_back(mapped(e));
            current = e;
        } else if (e.type == QPainterPath::CurveToElement) {
            // Qt stores a cubic as three consecutive elements: the first control point, the second
            // one and the end point. The start is wherever the previous element ended.
            const QPointF p0 = current, p1 = e, p2 = o.path.elementAt(i + 1), p3 = o.path.elementAt(i + 2);
            // k starts at 1 because the curve's start is already in the list. At k = 7, t is 1 and
            // u is 0, so the last sample is the end point itself.
            for (int k = 1; k <= 7; ++k) {
                const double t = k / 7.0, u = 1 - t;
                expected.push_back(mapped(u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3));
            }
            current = p3;
            // Skips the curve's two data elements; the loop's own step passes the curve element.
            i += 2;
        }
    }
    // No move follows the last subpath, so it is compared here.
    check();
    EXPECT_EQ(contour, list.size());
}

TEST_F(GlyphTest, DontFlattenGroupsTheContoursPerGlyph) {
    Glyph& g = glyph({{"TEXT", str("A B")}, {"DON'T FLATTEN", str("yes")}});
    ASSERT_EQ(run(g), 2u);
    EXPECT_FALSE(g.flatten());
    Container& out = result(g);
    ASSERT_EQ(out.count(), 2u);  // the space has no outline and no group
    const size_t sizes[2] = {2, 3};
    // The space takes index 1 although it draws nothing, so "B" keeps its place in the text, 2.
    const uint32_t indexes[2] = {0, 2};
    for (size_t i = 0; i < 2; ++i) {
        auto* group = as<Container>(out.objertAtIndex(i));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->operation(), nullptr);
        ASSERT_EQ(group->count(), sizes[i]);
        for (const Ref<Quelcom>& c : group->content().span()) EXPECT_EQ(glyphOf(*c), indexes[i]);
    }
}

TEST_F(GlyphTest, LinesBreakAtNewlinesOneLineHeightApart) {
    Glyph& two = glyph({{"TEXT", str("A\nB")}});
    Glyph& one = glyph({{"TEXT", str("B")}});
    ASSERT_EQ(run(two), 2u);
    ASSERT_EQ(run(one), 2u);
    const std::vector<Contour*> lines = contours(result(two));
    ASSERT_EQ(lines.size(), 5u);
    // The index of "B" is read from its own contour, so the test does not depend on whether the
    // newline takes a number.
    const uint32_t b = glyphOf(*lines.back());
    const Box second = boxOf(lines, b), alone = boxOf(contours(result(one)), 0);
    const QFontMetricsF metrics(glyphtext::systemFont());
    // With neither FONT nor SIZE given, the text is set in the system font at size 1, hence the
    // division by 72.
    const float height = float(metrics.height()) / 72;
    EXPECT_NEAR(second.left, alone.left, 1e-4);
    // The second line lies lower, so its y is smaller by one line height, while its left edge
    // stays where a lone "B" has it.
    EXPECT_NEAR(second.top, alone.top - height, 0.02);
    EXPECT_NEAR(second.bottom, alone.bottom - height, 0.02);
}

// One set of attributes with the return code and the characters expected to have contours; an
// empty set goes with the code 1.
struct AttributeCase {
    const char* what;
    Entries attributes;
    uint32_t code;
    std::set<uint32_t> glyphs;  // glyph indexes that have contours
    // Null leaves the log unchecked; it does not demand an empty one.
    const char* logged;
};

TEST_F(GlyphTest, FontsTextsAndFormatsAsTheAttributesSay) {
    // The index sets show which text was laid out. "%.0f km" with 12 becomes "12 km", whose space
    // at 2 has no outline, leaving {0, 1, 3, 4}. "%s" is not applied, so its two characters are
    // drawn as they stand.
    const AttributeCase cases[] = {
        {"a family and style", {{"TEXT", str("A")}, {"FONT", str("DejaVu Serif Bold")}}, 2, {0}, nullptr},
        {"the Regular fallback, said", {{"TEXT", str("A")}, {"FONT", str("DejaVu Sans Regular")}}, 2, {0}, "using \"DejaVu Sans\""},
        {"a font not installed", {{"TEXT", str("A")}, {"FONT", str("No Such Font")}}, 1, {}, "no font named \"No Such Font\""},
        {"a format with its number", {{"TEXT", str("%.0f km")}, {"ARG", Parameter::withValue(12)}}, 2, {0, 1, 3, 4}, nullptr},
        {"a number given as text", {{"TEXT", str("%.1f")}, {"ARG", str("2.5")}}, 2, {0, 1, 2}, nullptr},
        {"a string conversion is text", {{"TEXT", str("%s")}, {"ARG", Parameter::withValue(1)}}, 2, {0, 1}, nullptr},
        {"no outline", {{"TEXT", str("  ")}}, 1, {}, nullptr},
        {"an infinite size", {{"TEXT", str("A")}, {"SIZE", Parameter::withValue(std::numeric_limits<float>::infinity())}}, 1, {}, nullptr},
        {"no text", {{"FONT", str("DejaVu Sans")}}, 1, {}, nullptr},
        {"a text that is no string", {{"TEXT", Vector::with(1, 2, 3)}}, 1, {}, nullptr},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Glyph& g = glyph(c.attributes);
        // Captured only after the node is built, so the lines looked at come from the run.
        LogCapture log;
        EXPECT_EQ(run(g), c.code);
        std::set<uint32_t> glyphs;
        for (Contour* k : contours(result(g))) glyphs.insert(glyphOf(*k));
        EXPECT_EQ(glyphs, c.glyphs);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << (log.lines().empty() ? "" : log.lines().front());
        }
    }
}

TEST_F(GlyphTest, AFailedRunBeforeLayoutLeavesTheLastResult) {
    Ref<VXText> text = make<VXText>();
    text->setValue(str("A"));
    Glyph& g = glyph({{"TEXT", text}, {"FONT", str("DejaVu Sans")}});
    ASSERT_EQ(run(g), 2u);
    // The same node's text now names a missing font through the dictionary's font value.
    Data* attributes = as<Data>(g.operandForKey("Attributes"));
    ASSERT_NE(attributes, nullptr);
    Ref<Data> other = dataOf({{"TEXT", text}, {"FONT", str("No Such Font")}});
    // The connected Data is changed in place, so the operand stays the same object and the second
    // run must read its entries afresh to notice the missing font.
    attributes->setData(*other);
    EXPECT_EQ(run(g), 1u);
    // The two contours are those of "A" from the first run: the font is looked up before the old
    // result is touched.
    EXPECT_EQ(contours(result(g)).size(), 2u);
}

// The font in the styled text's attributes wins over the FONT entry, which names a different
// family here.
TEST_F(GlyphTest, StyledTextTakesTheFontOfItsFirstCharacter) {
    Ref<MutableDictionary> serif = make<MutableDictionary>();
    serif->setObject(make<Font>("DejaVu Serif", 12), "NSFont");
    Ref<VXText> styled = make<VXText>();
    styled->setValue(str("A"));
    styled->setAttributedValue(make<AttributedString>("A", serif).get());
    Glyph& g = glyph({{"TEXT", styled}, {"FONT", str("DejaVu Sans")}});
    ASSERT_EQ(run(g), 2u);
    const FontGlyph a("DejaVu Serif", 'A'), sansA("DejaVu Sans", 'A');
    const Box box = boxOf(contours(result(g)), 0);
    const float s = 1.0f / 72;
    EXPECT_NEAR(box.left, a.path.boundingRect().left() * s, 0.01);
    EXPECT_NEAR(box.right, a.path.boundingRect().right() * s, 0.01);
    // Guards the test itself: the two families' "A" must differ in width, or the checks above
    // could not tell which font was used.
    EXPECT_GT(std::abs(box.right - box.left - sansA.path.boundingRect().width() * s), 0.02);

    // An empty styled text keeps the text and font of the run before (not the plain value's).
    styled->setValue(str("BB"));
    styled->setAttributedValue(make<AttributedString>("", serif).get());
    ASSERT_EQ(run(g), 2u);
    // The plain value "BB" would give six contours in the sans font, so the count of a serif "A"
    // shows that the earlier text was kept.
    EXPECT_EQ(contours(result(g)).size(), size_t(a.subpaths()));
    EXPECT_EQ(boxOf(contours(result(g)), 0).right, box.right);
}

// A missing Attributes operand gives 1, one of the wrong class 256, and a wrong Reference adds
// 512, making 768. Correct operands bring the status back to 0, so it is worked out anew at each
// run.
TEST_F(GlyphTest, OperandsOfTheWrongClassAddUpInTheStatus) {
    Ref<Quelcom> node = Operation::makeNode<Glyph>();
    made_.push_back(node);
    auto& g = *static_cast<Glyph*>(node->operation());
    EXPECT_TRUE(node->isKindOf<Container>());
    EXPECT_EQ(run(g), 1u);
    EXPECT_EQ(g.status(), 1u);  // no attributes
    Ref<Parameter> wrong = Parameter::withValue(1);
    g.connect(wrong.get(), "Attributes");
    EXPECT_EQ(run(g), 1u);
    EXPECT_EQ(g.status(), 256u);
    g.connect(wrong.get(), "Reference");
    EXPECT_EQ(run(g), 1u);
    EXPECT_EQ(g.status(), 768u);
    Ref<Data> d = dataOf({{"TEXT", str("A")}});
    g.connect(d.get(), "Attributes");
    g.connect(Vector::with(0, 0, 0).get(), "Reference");
    EXPECT_EQ(run(g), 2u);
    EXPECT_EQ(g.status(), 0u);
    Ref<Dictionary> t = g.templateDictionary();
    ASSERT_NE(t, nullptr);
    for (const char* key : {"TEXT", "FONT", "SIZE"}) EXPECT_NE(t->objectForKey(key), nullptr) << key;
}

TEST_F(GlyphTest, RunsOnOtherThreadsGiveTheSameOutlines) {
    // Update threads lay texts out at the same time as the main thread does.
    const Entries attributes = {{"TEXT", str("Vexilo %.0f")}, {"ARG", Parameter::withValue(42)}, {"FONT", str("DejaVu Serif")}};
    Glyph& here = glyph(attributes);
    ASSERT_EQ(run(here), 2u);
    // Copies the coordinates out, so the comparison does not depend on the contours living on.
    auto pointsOf = [](Container& c) {
        std::vector<Vec3f> out;
        for (Contour* k : contours(c))
            for (const Ref<Vector>& v : k->vertices()) out.push_back(v->coords());
        return out;
    };
    const std::vector<Vec3f> expected = pointsOf(result(here));
    // Both nodes are made on the main thread, because glyph() appends to the fixture's vectors
    // without a lock. Each thread then runs an operation of its own.
    Glyph* ops[2] = {&glyph(attributes), &glyph(attributes)};
    uint32_t codes[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // Each thread writes only its own slot, and the slot keeps the code of the last round.
            for (int round = 0; round < 5; ++round) codes[t] = run(*ops[t]);
        });
    // The codes and contours are read only after the join, when no thread can still be writing
    // them.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(codes[t], 2u);
        EXPECT_EQ(pointsOf(result(*ops[t])), expected);
    }
}

// A view of 200 × 100 pixels drawing a container under a camera of its viewport: world x maps
// to pixel 100 + 50 x, world y to 50 + 50 y.
class GlyphView : public VXOpenGLView {
public:
    GlyphView() : VXOpenGLView(200, 100) {}
    void drawContents() override {
        vxtest::useCameraOfViewport();
        // With lighting off the contours take the plain white set next, which lets the test judge
        // a pixel by its red channel.
        glDisable(GL_LIGHTING);
        glColor4f(1, 1, 1, 1);
        if (root) root->drawInView(this);
    }
    // Borrowed, not owned; while it is null the view draws no contours.
    Container* root = nullptr;
};

TEST_F(GlyphTest, TheContoursOfAGlyphDrawTheirOutline) {
    // "L" 1.5 units to the em, its origin at (-0.5, 0.9): the glyph spans about 1 unit of height.
    Ref<Vector> origin = Vector::with(-0.5f, 0.9f, 0);
    Glyph& g = glyph({{"TEXT", str("L")}, {"FONT", str("DejaVu Sans")}, {"SIZE", Parameter::withValue(1.5f)}}, origin.get());
    ASSERT_EQ(run(g), 2u);
    const FontGlyph l("DejaVu Sans", 'L');
    const QRectF r = l.path.boundingRect();
    const float s = 1.5f / 72, ascent = float(l.metrics.ascent());
    // For example, the origin's x of -0.5 falls in pixel column 75 and its y of 0.9 in row 95.
    auto px = [](float x) { return int(std::floor(100 + 50 * x)); };
    auto py = [](float y) { return int(std::floor(50 + 50 * y)); };
    const float left = -0.5f + s * float(r.left()), right = -0.5f + s * float(r.right());
    const float top = 0.9f - s * (ascent + float(r.top())), bottom = 0.9f - s * (ascent + float(r.bottom()));

    GlyphView view;
    view.root = &result(g);
    view.drawRect();
    const std::vector<uint8_t> p = view.readPixels();
    auto lit = [&](int x, int y) {
        // Four bytes per pixel in rows of 200, the bottom row first: pixel (75, 50) starts at byte
        // (50 * 200 + 75) * 4 = 40300.
        const uint8_t* q = p.data() + (size_t(y) * 200 + size_t(x)) * 4;
        return q[0] > 100;
    };
    // Looks at the 3 x 3 pixels around the point, since rounding may move a line by one pixel.
    // Bounds are not checked, so the point must lie at least one pixel inside the view.
    auto litNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (lit(x + dx, y + dy)) return true;
        return false;
    };
    const int midY = py((top + bottom) / 2);
    EXPECT_TRUE(litNear(px(left), midY));                   // the stem's outer edge
    EXPECT_TRUE(litNear(px((left + right) / 2), py(bottom)));  // the foot's lower edge
    EXPECT_TRUE(litNear(px(right), py(bottom) + 2));         // the foot's end
    // Outside the glyph, and inside the stem between its two edges, nothing is drawn.
    EXPECT_FALSE(litNear(px(right) + 10, midY));
    // The next two probes keep clear of the lines by more than the one pixel litNear allows, so a
    // line drawn in its right place cannot light them.
    EXPECT_FALSE(litNear(px(left) - 6, midY));
    EXPECT_FALSE(litNear(px(left) + 3, py(top) - 8));
    int count = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) count += lit(x, y);
    // Guards against a nearly empty picture that happens to light the few points probed above.
    EXPECT_GT(count, 100);
    EXPECT_TRUE(test::GLContext::errors().empty());
    // The picture is for looking at; whether it could be saved is not checked.
    view.frameImage().save("/tmp/eg/glyph-L.png");
    view.root = nullptr;
}

}  // namespace
}  // namespace vx
