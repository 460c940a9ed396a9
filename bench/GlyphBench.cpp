// Glyph outlines of a 2,000-character paragraph: a Glyph run (layout, outline walk, a Vector per
// point and a Contour per subpath) against asking the font for the outline of every glyph of the
// same laid-out text and reading its elements, which is the part the font library does.
#include <benchmark/benchmark.h>

#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <chrono>
#include <cstdlib>
#include <string>

#include "collections/Container.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "system/Glyph.h"
#include "system/GlyphText.h"
#include "system/SystemRegistration.h"
#include "values/Data.h"

namespace {

// The sentence is 63 characters, so the size first divides by 4 after the fourth copy (252). The
// newline makes it 253, and from then on each copy lands on a multiple of 4 again (316, 380), so
// every later sentence ends its line. The loop stops at 2045 and the resize cuts that to 2000.
std::string paragraph() {
    const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789 times. ";
    std::string text;
    while (text.size() < 2000) {
        text += words;
        if (text.size() % 4 == 0) text += "\n";
    }
    text.resize(2000);
    return text;
}

// Prepares both sides of the comparison from the same text and font: a Glyph node connected to its
// attributes, and the glyph indexes that Qt's own layout yields for the baseline.
struct Fixture {
    vx::Ref<vx::Quelcom> node = vx::Operation::makeNode<vx::Glyph>();
    vx::Ref<vx::Data> attributes;
    std::vector<std::pair<QRawFont, std::vector<quint32>>> glyphs;
    Fixture() {
        // Parallel arrays: the key and the value at the same index belong together, so they must
        // be filled in step.
        vx::Ref<vx::MutableArray> keys = vx::make<vx::MutableArray>(), values = vx::make<vx::MutableArray>();
        keys->addObject(vx::str("TEXT"));
        values->addObject(vx::str(paragraph()));
        keys->addObject(vx::str("FONT"));
        values->addObject(vx::str("DejaVu Sans"));
        vx::Ref<vx::MutableDictionary> d = vx::make<vx::MutableDictionary>();
        d->setObject(keys, "Keys");
        d->setObject(values, "Values");
        attributes = vx::Data::dataWithDictionary(*d);
        node->operation()->connect(attributes.get(), "Attributes");

        QString text = QString::fromStdString(paragraph());
        // QTextLayout handles a single paragraph and breaks a line at U+2028, not at a newline
        // character.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, *vx::glyphtext::fontNamed("DejaVu Sans"));
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Wide enough that no line wraps, which leaves the separators as the sole line breaks.
            line.setLineWidth(1e7);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        for (int l = 0; l < layout.lineCount(); ++l)
            for (const QGlyphRun& run : layout.lineAt(l).glyphRuns()) {
                // Held in a variable because glyphIndexes() returns by value: begin() and end()
                // must come from the same list.
                const QList<quint32> indexes = run.glyphIndexes();
                glyphs.emplace_back(run.rawFont(), std::vector<quint32>(indexes.begin(), indexes.end()));
            }
    }
};

// Built on the first call, which has to come after main has created the QGuiApplication and
// registered the classes.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Summing the x coordinates gives the element reads a result that the compiler cannot drop.
double outlinesOnly(const Fixture& f) {
    double sum = 0;
    for (const auto& [font, indexes] : f.glyphs)
        for (quint32 g : indexes) {
            const QPainterPath path = font.pathForGlyph(g);
            for (int i = 0; i < path.elementCount(); ++i) sum += path.elementAt(i).x;
        }
    return sum;
}

void BM_Outlines(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(outlinesOnly(f));
}

void BM_GlyphRun(benchmark::State& state) {
    Fixture& f = fixture();
    auto& op = *static_cast<vx::Glyph*>(f.node->operation());
    // performOperation is called directly below, so the definition is refreshed by hand first.
    op.refreshDefinition();
    // The baseline, timed in this run.
    const auto baseStart = std::chrono::steady_clock::now();
    for (int r = 0; r < 5; ++r) benchmark::DoNotOptimize(outlinesOnly(f));
    const double base = std::chrono::duration<double>(std::chrono::steady_clock::now() - baseStart).count() / 5;
    const auto start = std::chrono::steady_clock::now();
    int64_t rounds = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(op.performOperation());
        ++rounds;
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(rounds);
    state.counters["ratio_to_outlines"] = ours / base;
    state.counters["contours"] = op.contours();
}

}  // namespace

BENCHMARK(BM_Outlines)->Name("Glyph/paragraph_2000/outlines_only")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphRun)->Name("Glyph/paragraph_2000")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment. This must precede the
    // QGuiApplication, which picks its platform on construction.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    vx::registerSystemClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The static fixture outlives app, so the node is emptied here while app still exists.
    static_cast<vx::Container*>(fixture().node.get())->removeAllObjects();
    return 0;
}
