/*
 * Turns a text into contours: the attributes give text, font and size, Qt lays the text out, and
 * each glyph's outline is walked into the result container. updateDefinition checks the operands
 * and sets the status that performOperation tests first. performOperation then sets the glyph's
 * position, scale and number in the operation's fields, and Pen reads them while walkOutline
 * drives it. Contours go straight into the result or, when not flattened, into one container per
 * glyph. The last text and font stay in layout_ between runs.
 */
#include "system/Glyph.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>
#include <cmath>
#include <optional>

#include "collections/Container.h"
#include "core/Couple.h"
#include "geometry/Contour.h"
#include "platform/AttributedString.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Font.h"
#include "platform/Log.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "platform/TypedUnarchiver.h"
#include "system/GlyphOutline.h"
#include "system/GlyphText.h"
#include "values/Data.h"
#include "values/OperandAccess.h"
#include "values/Vector.h"

namespace vx {

VX_DEFINE_CLASS(Glyph, Operation, 1)

namespace {
constexpr const char* kReference = "Reference";
constexpr const char* kAttributes = "Attributes";

// The first font among the attributes of the text's first character.
const Font* firstFont(const AttributedString& text) {
    // Index 0 needs a character to exist; the caller checks that the text is not empty.
    const Dictionary* attributes = text.attributesAtIndex(0);
    if (!attributes) return nullptr;
    // The font is recognized by its type, whatever key it is stored under.
    for (const auto& e : attributes->entries())
        if (const auto* f = as<Font>(e.value.get())) return f;
    return nullptr;
}

// Line breaks as the layout takes them: it breaks at the line separator, not at "\n".
QString layoutText(const std::string& utf8) {
    QString s = QString::fromStdString(utf8);
    // The pair goes first: replaced singly, "\r\n" would give two line breaks instead of one.
    s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return s;
}
}  // namespace

// The text storage: the text and its font, kept from run to run.
struct Glyph::Layout {
    QString text;
    QFont font;
    // False until a run stores a text together with a font, and not reset afterwards.
    bool hasText = false;
};

// The four steps of the outline walk, writing into the operation's contours.
struct Glyph::Pen final : GlyphPen {
    Glyph& g;
    Container& result;
    explicit Pen(Glyph& glyph, Container& out) : g(glyph), result(out) {}

    // Scales an outline point and adds the glyph's position; y is subtracted because Qt's y axis
    // points down. With scaling 0.01 and the glyph at (1.5, 1.8), the point (10, -30) maps to
    // (1.6, 2.1).
    Vec3f map(QPointF p) const {
        return {float(g.x_ + g.scaling_ * p.x()), float(g.y_ - g.scaling_ * p.y()), g.z_};
    }
    void add(Vec3f v) { g.currentC_->addVertex(Vector::with(v.x, v.y, v.z).get()); }

    void moveTo(QPointF p) override {
        // The container is made at a glyph's first contour, so a glyph without outline adds no
        // empty one. The two contours of an "i" share a glyph number and so land in the same
        // container.
        if (!g.flatten_ && g.currentGlyphIndex_ != g.lastGlyphIndex_) {
            g.currentG_ = make<Container>();
            g.lastGlyphIndex_ = g.currentGlyphIndex_;
            result.addObject(g.currentG_.get());
        }
        // A contour reaches the result only through closePath; one still open here is dropped.
        g.currentC_ = make<Contour>();
        g.currentC_->objDic()->setObject(Number::withUnsigned(g.currentGlyphIndex_), "GLYPH");
        add(map(p));
    }
    void lineTo(QPointF p) override {
        if (g.currentC_) add(map(p));
    }
    // Replaces the cubic curve by seven straight segments. The control points are mapped first,
    // which gives the same curve because the map only scales and shifts.
    void curveTo(QPointF c1, QPointF c2, QPointF p) override {
        if (!g.currentC_) return;
        const Vector* last = g.currentC_->lastVertex();
        if (!last) return;
        // The start is copied before the loop, since each add changes the last vertex.
        const Vec3f p0 = last->coords(), p1 = map(c1), p2 = map(c2), p3 = map(p);
        for (int k = 1; k <= 7; ++k) {
            const double t = k / 7.0, u = 1 - t;
            // Bernstein weights, which sum to 1: at k = 1 they are about 0.630, 0.315, 0.052 and
            // 0.003. At k = 7 they are exactly 0, 0, 0 and 1, so the curve ends on p3 itself.
            const double b0 = u * u * u, b1 = 3 * t * u * u, b2 = 3 * t * t * u, b3 = t * t * t;
            add({float(b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x),
                 float(b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y),
                 float(b0 * p0.z + b1 * p1.z + b2 * p2.z + b3 * p3.z)});
        }
    }
    void closePath() override {
        if (!g.currentC_) return;
        Contour& c = *g.currentC_;
        // The outline's last segment already comes back to the start: the first point is
        // repeated once, never twice.
        const Vector* first = c.vertex(0);
        const Vector* last = c.lastVertex();
        // Exact comparison works because equal Qt points map to equal coordinates. Four corners of
        // a square get the first one added as a fifth vertex; if the outline already drew the line
        // back, nothing is added. When segment() is 1 the start is repeated regardless.
        if (first && last && (c.segment() == 1 || !(first->coords() == last->coords())))
            add(first->coords());
        if (g.flatten_ || !g.currentG_) result.addObject(&c);
        else g.currentG_->addObject(&c);
        ++g.contours_;
        g.currentC_ = nullptr;
    }
};

Glyph::Glyph() = default;
Glyph::~Glyph() = default;

Ref<Quelcom> Glyph::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kReference, kAttributes});
    flatten_ = false;
    return rep;
}

const Class& Glyph::expectedResult() const { return Container::staticClass(); }

void Glyph::updateDefinition() {
    // Each problem adds its own number, so they can be told apart: both operands of the wrong type
    // give 256 + 512 = 768.
    uint32_t status = 0;
    if (!operandForKey(kAttributes)) status += 1;
    if (operandIsNot<Data>(*this, kAttributes)) status += 256;
    if (operandIsNot<Vector>(*this, kReference)) status += 512;
    setStatus(status);
    setDefined(status == 0);
    if (!layout_) layout_ = std::make_unique<Layout>();
}

uint32_t Glyph::performOperation() {
    auto* result = resultAs<Container>(*this);
    Data* attributes = operandAs<Data>(*this, kAttributes);
    if (status() != 0 || !result || !attributes) return result::kIrregular;
    // Qt's fonts need a QGuiApplication; a process with only a QCoreApplication, or none, stops
    // here.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        log("Glyph: no text system in this process (no GUI application): no outlines");
        return result::kIrregular;
    }
    if (!layout_) layout_ = std::make_unique<Layout>();

    float size = 1;
    Data::readFloatFromData(attributes->valueForKey("SIZE"), size);
    // An infinite or undefined size would give points that are no points.
    if (!std::isfinite(size)) return result::kIrregular;
    // The presence of the key counts, not its value: any value stored under it keeps the glyphs in
    // separate containers.
    flatten_ = attributes->valueForKey("DON'T FLATTEN") == nullptr;

    std::optional<QFont> font;
    Ref<String> fontName;
    if (Data::readStringFromData(attributes->valueForKey("FONT"), fontName) && fontName) {
        bool substituted = false;
        // A named font that is not found leaves font empty, without falling back to the system
        // font; only a styled text's own font can still fill it.
        font = glyphtext::fontNamed(fontName->utf8(), &substituted);
        if (!font) logf("Glyph: no font named \"%s\"", fontName->utf8().c_str());
        else if (substituted)
            logf("Glyph: no font named \"%s\": using \"%s\"", fontName->utf8().c_str(), font->family().toUtf8().constData());
    } else {
        font = glyphtext::systemFont();
    }

    Object* textValue = attributes->valueForKey("TEXT");
    Ref<AttributedString> styled;
    if (Data::readAttributedStringFromData(textValue, styled) && styled) {
        if (styled->length() > 0) {
            if (const Font* f = firstFont(*styled)) {
                // The font of the first character takes precedence over "FONT" and serves for the
                // whole text.
                if (auto named = glyphtext::fontNamed(f->fontName())) font = named;
                else if (font)
                    logf("Glyph: the text's font \"%s\" is not installed: using \"%s\"", f->fontName().c_str(),
                         font->family().toUtf8().constData());
            }
            if (font) {
                layout_->text = layoutText(styled->text());
                layout_->font = *font;
                layout_->hasText = true;
            }
        }
        // An empty styled text keeps the text of the run before.
    } else {
        Ref<String> text;
        if (!Data::readStringFromData(textValue, text) || !text) return result::kIrregular;
        std::string s = text->utf8();
        float arg = 0;
        // "ARG" is worked only into a plain text; a styled text is laid out as it stands.
        if (Data::readFloatFromData(attributes->valueForKey("ARG"), arg)) s = glyphtext::formatWithNumber(s, arg);
        if (font) {
            layout_->text = layoutText(s);
            layout_->font = *font;
            layout_->hasText = true;
        }
    }
    // An empty styled text on the first run ends here, as nothing has been stored yet. On later
    // runs the kept text is laid out in its kept font, though a font must still have been found
    // this time.
    if (!font || !layout_->hasText) return result::kIrregular;

    QTextLayout layout(layout_->text, layout_->font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal lineY = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // With wrapping off and a width this large, lines end only at the separators that
        // layoutText put in.
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, lineY));
        lineY += line.height();
    }
    layout.endLayout();

    contours_ = 0;
    // Emptied only now, so the irregular returns above leave the earlier outlines in place, while
    // a layout that yields no contour leaves the result empty.
    result->removeAllObjects();
    Vec3f origin{0, 0, 0};
    if (auto* reference = operandAs<Vector>(*this, kReference)) origin = reference->coords();
    // No glyph has this number, so glyph 0 also counts as new in moveTo and gets its container.
    lastGlyphIndex_ = UINT32_MAX;
    currentGlyphIndex_ = 0;
    // The layout is made at a fixed size and scaled here, so "SIZE" changes the outlines but not
    // the layout.
    scaling_ = size / float(glyphtext::kLayoutSize);
    currentG_ = nullptr;
    currentC_ = nullptr;

    Pen pen(*this, *result);
    // Line by line, each line's runs (one per font: glyphs a font lacks come from another).
    for (int l = 0; l < layout.lineCount(); ++l) {
        for (const QGlyphRun& run : layout.lineAt(l).glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            // The number runs on across runs and lines and also counts glyphs that are not drawn:
            // if the second of three is skipped, the third is still number 2.
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i, ++currentGlyphIndex_) {
                x_ = origin.x + scaling_ * float(positions[i].x());
                y_ = origin.y - scaling_ * float(positions[i].y());
                z_ = origin.z;
                // Glyph index 0 is the font's "missing glyph" and is not drawn.
                if (indexes[i] != 0) walkOutline(raw.pathForGlyph(indexes[i]), pen);
            }
        }
    }
    currentG_ = nullptr;
    return contours_ > 0 ? result::kChanged : result::kIrregular;
}

// Holds keys that performOperation reads; with no "DON'T FLATTEN" entry, these attributes give
// flattened contours.
Ref<Dictionary> Glyph::templateDictionary() const {
    Ref<MutableDictionary> t = make<MutableDictionary>();
    t->setObject(make<String>("Text"), "TEXT");
    t->setObject(make<String>(glyphtext::kDefaultFontName), "FONT");
    t->setObject(Number::withFloat(1), "SIZE");
    return t;
}

void Glyph::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    if (coder.versionForClassName("Glyph") != 0) return;
    // The first archives kept the two operands after the operation's part.
    for (const char* key : {kReference, kAttributes})
        if (!coupleForKey(key)) addOperandWithKey(key);
    // Set as declared and resolved operands without connecting: the objects are still being
    // read, and the users they keep come from the archive.
    for (const char* key : {kReference, kAttributes}) {
        // Read before the couple is tested, and in the order Reference, Attributes: skipping a
        // read would hand this operand's object to the next key.
        auto* q = as<Quelcom>(coder.decodeObjectLink());
        if (Couple* c = coupleForKey(key); c && q) {
            c->setParam(q);
            c->setPoint(q);
        }
    }
}

}  // namespace vx
