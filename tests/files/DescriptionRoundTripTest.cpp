// Round trips of descriptions: the examples and the documentation's example describe back as they
// were written, in both formats; documents made through the classes (as the other tests make them)
// describe to descriptions that rebuild the same graph; classes read as placeholders.
#include <iterator>
#include <regex>
#include <sstream>

#include "bubbles/InvisibleId.h"
#include "collections/ExplicitContainer.h"
#include "description/DescriptionNames.h"
#include "description/DocumentDescriber.h"
// GCC 12 sees an impossible overlap in a string concatenation of the graph text once inlined here
// (a known false positive of -Wrestrict).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#include "files/DescriptionTestSupport.h"
#pragma GCC diagnostic pop
#include "flow/Fork.h"
#include "flow/Sequencer.h"
#include "flow/Timer.h"
#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Absolut.h"
#include "values/VXText.h"

using namespace vx;
using vxtest::plain;
using vx::description::Json;

namespace {

class DescriptionRoundTripTest : public vxtest::DescriptionTest {
protected:
    // The graph text of the document a file holds, after its first pass. A description does not
    // keep the order in which a node's users were connected: each list of users is sorted.
    std::string loadedGraph(const std::vector<uint8_t>& bytes, bool compact = false) {
        std::string text = vxtest::graphText(loaded(bytes, compact), false);
        for (size_t at = 0; (at = text.find(" users[", at)) != std::string::npos;) {
            at += 7;
            const size_t end = text.find(" ]", at);
            std::istringstream in(text.substr(at, end - at));
            std::vector<std::string> users{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
            std::sort(users.begin(), users.end());
            std::string sorted;
            for (const std::string& u : users) sorted += " " + u;
            text.replace(at, end - at, sorted);
        }
        return text;
    }

    // Saves, describes, builds the description, and checks that both files load to one graph and
    // that the rebuilt file describes the same. Answers the description.
    Json checkRebuilds(VXDocument& doc) {
        const std::vector<uint8_t> original = save(doc);
        const Json d = described(original);
        const std::vector<uint8_t> rebuilt = built(d);
        EXPECT_FALSE(rebuilt.empty());
        if (rebuilt.empty()) return d;
        EXPECT_EQ(loadedGraph(original), loadedGraph(rebuilt));
        EXPECT_EQ(plain(described(rebuilt)), plain(d));
        return d;
    }

    static const Json* entry(const Json& d, const std::string& id) {
        for (const Json& e : d["nodes"])
            if (e.value("id", e.value("name", std::string())) == id) return &e;
        return nullptr;
    }
};

TEST_F(DescriptionRoundTripTest, EveryExampleDescribesBackAsWrittenInBothFormats) {
    const auto paths = vxtest::examplePaths();
    ASSERT_GE(paths.size(), 5u);
    for (const auto& path : paths) {
        SCOPED_TRACE(path.string());
        const Json d = vxtest::parsed(vxtest::fileText(path));
        for (std::string_view type : {DocumentFormats::kPimFormat, DocumentFormats::kCompactFormat}) {
            SCOPED_TRACE(std::string(type));
            const std::vector<uint8_t> bytes = built(d, type);
            ASSERT_FALSE(bytes.empty());
            const Json back = described(bytes, type);
            EXPECT_EQ(plain(back), plain(d)) << vx::description::printDescription(back);
            // A document built from its own description loads to the same graph.
            const std::vector<uint8_t> again = built(back, type);
            EXPECT_EQ(loadedGraph(again, type == DocumentFormats::kCompactFormat),
                      loadedGraph(bytes, type == DocumentFormats::kCompactFormat));
        }
    }
}

// The player starts a document's clock at the load only when the file says it was running: an
// example with a timer that is saved with a stopped clock shows its first values for ever.
TEST_F(DescriptionRoundTripTest, EveryExampleWithATimerIsOpenedWithItsClockRunning) {
    int timed = 0;
    for (const auto& dir : std::filesystem::directory_iterator(std::filesystem::path(VX_SOURCE_DIR) / "examples")) {
        const auto path = dir.path() / (dir.path().filename().string() + ".json");
        if (!std::filesystem::exists(path)) continue;
        SCOPED_TRACE(path.string());
        const Json d = vxtest::parsed(vxtest::fileText(path));
        bool hasTimer = false;
        for (const Json& e : d["nodes"]) hasTimer = hasTimer || e.value("operation", std::string()) == "Timer";
        if (!hasTimer) continue;
        ++timed;
        EXPECT_NE(d.value("mode", VXDocument::kNewDocumentMode) & VXDocument::kModeTimeRunning, 0);
    }
    EXPECT_GE(timed, 3);
    // And so it is, once built into a document and loaded.
    for (const auto& path : vxtest::examplePaths()) {
        const std::string text = vxtest::fileText(path);
        if (text.find("\"Timer\"") == std::string::npos) continue;
        SCOPED_TRACE(path.string());
        VXDocument& doc = loaded(built(vxtest::parsed(text)));
        EXPECT_TRUE(doc.isTimeRunning());
        bool timer = false;
        for (Quelcom* n : doc.allQuelcoms()) timer = timer || n->operationAs<Timer>() != nullptr;
        EXPECT_TRUE(timer);
    }
}

TEST_F(DescriptionRoundTripTest, TheDocumentedExampleBuildsAndDescribesBack) {
    const std::string doc = vxtest::fileText(std::filesystem::path(VX_SOURCE_DIR) / "docs" / "document-description.md");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(doc, m, std::regex("```json\n([^`]*)```")));
    const Json d = vxtest::parsed(m[1].str());
    const Json back = described(built(d));
    EXPECT_EQ(plain(back), plain(d)) << vx::description::printDescription(back);
    // And it prints as it is written, apart from the comment line.
    std::string text = m[1].str();
    text.erase(0, text.find('\n') + 1);
    EXPECT_EQ(vx::description::printDescription(back), text);
}

// Bubbles are covered by the examples: closing a loaded document that holds a bubble reads freed
// memory (a fault of the bubbles' deletion, reported), which a bubble here makes abort.
TEST_F(DescriptionRoundTripTest, DocumentsMadeThroughTheClassesRebuildTheSameGraph) {
    VXDocument& doc = newDocument();
    Parameter* speed = addParameter(doc, "speed", 2.5f);
    Parameter* k = addParameter(doc, "k", 0.1f);
    Quelcom* scaled = addLinear(doc, "scaled", speed, k);
    scaled->operation()->setFlavor(0x16);  // multiply, then divide by nothing
    scaled->operation()->setDebugState(2);
    add(doc, Vector::with(1.5f, -2, 1e-7f), "where");
    Ref<VXText> title = VXText::withString("Héllo \"world\"");
    add(doc, title, "title");
    title->objDic()->setObject(Number::withFloat(0.5f), "SCALE");
    title->objDic()->setObject(make<MutableArray>(std::vector<Ref<Object>>{str("a"), Number::withInt(3)}), "TAGS");
    title->objDic()->setObject(Number::withBool(true), "SHOW WINDOW");
    title->setDrawingInhibitor(true);
    // Two unnamed nodes and two of one name.
    add(doc, Parameter::withValue(1), "");
    add(doc, Parameter::withValue(2), "");
    add(doc, Parameter::withValue(3), "twin");
    add(doc, Parameter::withValue(4), "twin");
    // A fork loop, an absolute value, a container drawn into and a sequencer over it.
    Ref<Quelcom> fork = Operation::makeNode<Fork>();
    Quelcom* forkNode = add(doc, fork, "acc");
    Quelcom* next = addLinear(doc, "next", forkNode, k);
    forkNode->operation()->connect(next, "Alimentation");
    forkNode->operation()->connect(speed, "Origin");
    Ref<Quelcom> abs = Operation::makeNode<Absolut>();
    abs->operation()->setFlavor(2);
    abs->operationAs<Absolut>()->setBaseline(12.5f);
    as<Parameter>(abs.get())->setValue(abs->operationAs<Absolut>()->valueWithBaseline());
    add(doc, abs, "distance");
    Ref<ExplicitContainer> list = make<ExplicitContainer>();
    add(doc, list, "list");
    list->addObject(speed);
    Parameter* drawn = addParameter(doc, "drawn", 9);
    doc.moveQuelcom(drawn, list.get());
    Ref<Quelcom> seq = Operation::makeNode<Sequencer>();
    seq->operation()->connect(list.get(), "Source");
    add(doc, seq, "walk");
    addLinear(doc, "after", seq->operationAs<Sequencer>()->postOutput());
    doc.docSettings()->setObject(str("Demo"), "AppName");
    doc.docSettings()->setObject(Number::withDouble(3), "Update Time Out");

    const Json d = checkRebuilds(doc);
    // What the description says of them.
    EXPECT_EQ(plain(*entry(d, "scaled")), plain(vxtest::parsed(
        R"({"name": "scaled", "class": "Parameter", "operation": "Linear", "flavour": "multiply then divide", "debug": 2,
            "operands": {"Reference parameter": "speed", "Linear factor": "k"}})")));
    EXPECT_EQ((*entry(d, "k"))["value"], Json(0.1));  // the float32 0.1 printed as people write it
    EXPECT_EQ((*entry(d, "where"))["value"], vxtest::parsed("[1.5, -2, 1e-07]"));
    EXPECT_EQ(plain((*entry(d, "title"))["properties"]),
              plain(vxtest::parsed(R"({"SCALE": {"$number": 0.5, "type": "f"}, "TAGS": ["a", 3], "SHOW WINDOW": true})")));
    EXPECT_TRUE(entry(d, "parameter-1") && entry(d, "parameter-2"));
    EXPECT_TRUE(entry(d, "twin") && entry(d, "twin-2"));
    EXPECT_EQ((*entry(d, "distance"))["state"], vxtest::parsed(R"({"baseline": 12.5})"));
    EXPECT_EQ((*entry(d, "list"))["contents"], vxtest::parsed(R"(["speed", "drawn"])"));
    EXPECT_EQ((*entry(d, "drawn"))["father"], "list");
    EXPECT_EQ((*entry(d, "after"))["operands"]["Reference parameter"], "walk.Post");
    EXPECT_EQ(plain(d["settings"]), plain(vxtest::parsed(R"({"AppName": "Demo", "Update Time Out": 3.0})")));
}

TEST_F(DescriptionRoundTripTest, AnEmptyDocumentAndATimerDocumentRebuild) {
    checkRebuilds(newDocument());
    VXDocument& doc = newDocument();
    Parameter* period = addParameter(doc, "period", 0.25f);
    Ref<Quelcom> timer = Operation::makeNode<Timer>();
    timer->operation()->connect(period, Timer::kIntervalKey);
    add(doc, timer, "ticks");
    const Json d = checkRebuilds(doc);
    EXPECT_EQ(d["nodes"].size(), 2u);
    EXPECT_FALSE(d.contains("mode"));
    EXPECT_FALSE(d.contains("settings"));
}

TEST_F(DescriptionRoundTripTest, ClassesThisSystemLacksAreDescribedAsTheirPlaceholders) {
    VXDocument& doc = newDocument();
    Parameter* a = addParameter(doc, "a", 3);
    addLinear(doc, "twice", a, a);
    std::vector<uint8_t> bytes = save(doc);
    // The same file as a system with a class "Lineax" (and no Linear) would write it.
    const std::string from = "Linear", to = "Lineax";
    size_t replaced = 0;
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), from.begin(), from.end())) != bytes.end(); ++replaced)
        std::copy(to.begin(), to.end(), it);
    ASSERT_GT(replaced, 0u);
    const vx::description::FileDescription f = vx::description::describeDocumentBytes(bytes, DocumentFormats::kPimFormat);
    ASSERT_TRUE(f.ok) << f.error;
    const Json* twice = entry(f.description, "twice");
    ASSERT_TRUE(twice);
    EXPECT_EQ((*twice)["operation"], "UnknownOperation");
    // (The key's text held the class name too.)
    EXPECT_EQ((*twice)["operands"], vxtest::parsed(R"({"Reference parameter": "a", "Lineax factor": "a"})"));
    bool noted = false;
    for (const std::string& n : f.notes) noted = noted || n.find("Lineax") != std::string::npos;
    EXPECT_TRUE(noted);
    // The description itself says so, for its reader; build reads past the notes.
    ASSERT_TRUE(f.description.contains("notes"));
    EXPECT_NE(f.description["notes"].dump().find("Lineax"), std::string::npos);
    // The placeholder's description builds, and describes the same.
    Json given = f.description;
    given.erase("notes");
    EXPECT_EQ(plain(described(built(f.description))), plain(given));
}

}  // namespace
