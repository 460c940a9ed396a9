// Attribute templates read from the application folder's resources: the search's template as the
// player ships it, and nothing for a missing, unreadable or outside resource.
#include <QFile>
#include <QFileInfo>
#include <set>
#include <string>

#include "AppTestSupport.h"
#include "app/MyAppDelegate.h"
#include "app/ResourcePropertyLists.h"
#include "flow/Convergence.h"
#include "platform/Array.h"
#include "platform/Number.h"
#include "platform/String.h"

namespace apptest {
namespace {

using namespace vx;

// Keys that aren't strings are skipped. The set makes the comparison independent of the order in
// which the dictionary holds its entries.
std::set<std::string> keysOf(const Dictionary& d) {
    std::set<std::string> keys;
    for (size_t i = 0; i < d.count(); ++i)
        if (auto* key = as<String>(d.keyAt(i))) keys.insert(key->utf8());
    return keys;
}

// A missing or non-numeric entry fails the test here and then reads as 0. For TARGET, whose
// expected value is also 0, this check is the one that tells an absent key from a real zero.
double numberAt(const Dictionary& d, const char* key) {
    auto* n = as<Number>(d.objectForKey(std::string_view(key)));
    EXPECT_NE(n, nullptr) << key;
    return n ? n->doubleValue() : 0;
}

TEST(AttributeTemplatesTest, TheShippedSearchTemplateListsEveryAttribute) {
    // The application folder of the built player, as the build lays it out.
    const ApplicationFolder built(QFileInfo(QStringLiteral(VX_PLAYER_PATH)).absolutePath());
    Ref<Quelcom> search = Operation::makeNode<Convergence>();
    EXPECT_FALSE(search->operation()->templateDictionary());  // no player, no resources
    {
        // The block bounds the delegate's life: the same node is asked before, during and after
        // it, so only the delegate's presence can change the answer.
        MyAppDelegate delegate{built};
        Ref<Dictionary> t = search->operation()->templateDictionary();
        ASSERT_TRUE(t);
        // Whole sets are compared, so an extra attribute fails as surely as a missing one.
        EXPECT_EQ(keysOf(*t), (std::set<std::string>{"LAND", "TARGET", "ITERATION", "ACCURACY", "STEP HINT", "MIN", "MAX"}));
        EXPECT_EQ(numberAt(*t, "TARGET"), 0);
        EXPECT_EQ(numberAt(*t, "ITERATION"), 30);
        // An exact comparison of doubles: 0.01 that had passed through a float would not be equal.
        EXPECT_EQ(numberAt(*t, "ACCURACY"), 0.01);
        EXPECT_EQ(numberAt(*t, "STEP HINT"), 1);
    }
    EXPECT_FALSE(search->operation()->templateDictionary());  // the reader goes with the delegate
    search->detachQuelcom();
}

TEST(AttributeTemplatesTest, MissingUnreadableAndOutsideResourcesGiveNone) {
    AppFolder folder{infoList(QStringLiteral("Templates"), 0), {}};
    const ApplicationFolder app(folder.path());
    // The file is closed, and so flushed, when f leaves scope, before any read below. A failed
    // ASSERT leaves only this lambda, not the test.
    auto write = [&](const QString& file, const QByteArray& bytes) {
        QFile f(folder.path() + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(QStringLiteral("/Resources/templateBroken.xml"), "<plist><dict><key>A</key>");
    // Well-formed, but its root is an array where a dictionary is wanted.
    write(QStringLiteral("/Resources/templateList.xml"), "<plist><array/></plist>");
    // A valid dictionary one level above Resources, so "../outside" can be refused only for where
    // it lies, not for its content.
    write(QStringLiteral("/outside.xml"), "<plist><dict><key>A</key><real>1</real></dict></plist>");
    write(QStringLiteral("/Resources/templateNested.xml"),
          "<plist><dict><key>A</key><dict><key>B</key><array><integer>2</integer><true/></array></dict></dict></plist>");
    for (const char* name : {"templateMissing", "templateBroken", "templateList", "../outside", ""})
        EXPECT_FALSE(ResourcePropertyLists::read(app, name, "xml")) << name;
    Ref<Dictionary> nested = ResourcePropertyLists::read(app, "templateNested", "xml");
    ASSERT_TRUE(nested);
    auto* a = as<Dictionary>(nested->objectForKey(std::string_view("A")));
    ASSERT_TRUE(a);
    auto* b = as<Array>(a->objectForKey(std::string_view("B")));
    ASSERT_TRUE(b);
    // The boolean counts as an element too. Stopping here on a wrong count keeps the index below
    // in range.
    ASSERT_EQ(b->count(), 2u);
    EXPECT_EQ(as<Number>(b->objectAtIndex(0))->doubleValue(), 2);
}

}  // namespace
}  // namespace apptest
