// fastParseSettingsOfFile: the settings of a file read without its graph, in every layout.
#include "FormatTestSupport.h"

#include <filesystem>
#include <fstream>

#include "core/NodeCoderContext.h"
#include "files/SettingsParser.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

using namespace vx;

namespace vxtest {
namespace {

// A node that counts how often it is read from an archive.
class CountedReads : public Parameter {
    VX_OBJECT(CountedReads)
public:
    // One counter for the whole process, returned by reference so that the set-up can put it back
    // to zero.
    static int& reads() {
        static int n = 0;
        return n;
    }
    void initWithCoder(TypedUnarchiver& coder) override {
        // Counted before the base class reads its fields, so a read that breaks off still shows.
        ++reads();
        Parameter::initWithCoder(coder);
    }
};
VX_DEFINE_CLASS(CountedReads, Parameter, 0)

std::vector<uint8_t> fileOf(std::vector<Ref<Object>> elements, CoderContext* context = nullptr) {
    // Callers pass no context, as their elements hold no live nodes: the content among them is
    // already packed in a data block.
    Ref<Array> list = make<Array>(std::move(elements));
    return TypedArchiver::archivedDataWithRootObject(list.get(), context);
}

std::string appName(const Ref<MutableDictionary>& settings) {
    // Null settings, a missing key and a value that is not a string all end as "(none)", so a
    // failed comparison prints text instead of crashing.
    auto* s = settings ? as<String>(settings->objectForKey(std::string_view("AppName"))) : nullptr;
    return s ? s->utf8() : "(none)";
}

class FormatSettingsTest : public FormatTest {
protected:
    void SetUp() override {
        FormatTest::SetUp();
        CountedReads::staticClass();
        VXDocument& d = newDocument();
        add(d, make<CountedReads>(), "Counted");
        d.docSettings()->setObject(make<String>("Player"), "AppName");
        doc_ = &d;
        file_ = save(d);
        // Opens only the outer list, leaving the content packed. The list is a temporary that goes
        // at the end of this statement, so parts_ keeps its own references to the elements.
        parts_ = as<Array>(TypedUnarchiver::unarchiveObjectWithData(file_).get())->objects();
        // Comes last, so that reads made during set-up or by an earlier test are not counted.
        CountedReads::reads() = 0;
    }
    VXDocument* doc_ = nullptr;
    std::vector<uint8_t> file_;
    std::vector<Ref<Object>> parts_;
};

TEST_F(FormatSettingsTest, TheFourthElementOfEveryLayout) {
    EXPECT_EQ(appName(SettingsParser::fastParseSettings(file_)), "Player");
    // Three elements: no settings.
    EXPECT_FALSE(SettingsParser::fastParseSettings(fileOf({parts_[0], parts_[1], parts_[2]})));
    // An old file whose root list holds the graph itself: the graph is skipped, not read.
    Ref<Array> content = make<Array>(std::vector<Ref<Object>>{make<Array>(), Ref<Object>(doc_->root()),
                                                              Ref<Object>(doc_->rootB()), parts_[3]});
    // Here the list holds the nodes themselves, so it is archived with a node context.
    NodeCoderContext context;
    const std::vector<uint8_t> old = TypedArchiver::archivedDataWithRootObject(content.get(), &context);
    Ref<MutableDictionary> settings = SettingsParser::fastParseSettings(old);
    EXPECT_EQ(appName(settings), "Player");
    EXPECT_EQ(CountedReads::reads(), 0);
    // The settings can be changed: a copy.
    ASSERT_TRUE(settings);
    settings->setObject(make<String>("Other"), "AppName");
    // A full load of the same file does read the node.
    EXPECT_TRUE(loadInto(newDocument(), old).loaded);
    // Exactly one read here shows that the counter works, which gives the zero above its meaning.
    EXPECT_EQ(CountedReads::reads(), 1);
}

TEST_F(FormatSettingsTest, UnreadableFilesHaveNoSettings) {
    EXPECT_FALSE(SettingsParser::fastParseSettings({}));
    EXPECT_FALSE(SettingsParser::fastParseSettings(std::vector<uint8_t>(file_.begin(), file_.begin() + 40)));
    // A fourth element is there, but it is a string and not a dictionary.
    EXPECT_FALSE(SettingsParser::fastParseSettings(fileOf({parts_[0], parts_[1], parts_[2], make<String>("x")})));
    // The root object is not a list at all.
    EXPECT_FALSE(SettingsParser::fastParseSettings(TypedArchiver::archivedDataWithRootObject(make<String>("x").get())));
    EXPECT_FALSE(SettingsParser::fastParseSettingsOfFile("/nonexistent/vexilo/doc.cft"));

    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vexilo-settings-test.cft";
    {
        // The inner block closes the stream, so the bytes are on disk before the parser opens the
        // file. Binary mode keeps them unchanged on systems that translate line ends.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file_.data()), static_cast<std::streamsize>(file_.size()));
    }
    // EXPECT rather than ASSERT, so a wrong name still lets the test go on and remove the file.
    EXPECT_EQ(appName(SettingsParser::fastParseSettingsOfFile(path.string())), "Player");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace vxtest
