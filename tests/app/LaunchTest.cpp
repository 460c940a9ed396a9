// The launch: embedded documents started all at once (each then sent specialStart) or listed in
// the launch menu, menu titles from the information list, the shared parameter table.
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>

#include "AppTestSupport.h"
#include "app/EmbeddedDocuments.h"
#include "app/MyAppDelegate.h"
#include "app/PlayerWindow.h"
#include "app/VXDocController.h"
#include "core/SharedParameters.h"
#include "platform/Dictionary.h"
#include "platform/Log.h"
#include "platform/Number.h"

namespace apptest {
namespace {

using namespace vx;

// Each test builds an application folder, runs the launch on a delegate over it, and reads the
// outcome from the menus, the controller and the probe counts. The second argument of infoList()
// picks the path: 0 starts the embedded documents at once, 1 leaves them closed and shows the
// launch menu. Probe counts are shared by the process and change while the documents' engines
// work, so they are reset before each fixture test and read after waitIdle(). Menus are compared
// as plain title lists, with "-" for a separator.
QStringList itemTitles(QMenu* menu) {
    QStringList titles;
    for (QAction* a : menu->actions()) titles.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return titles;
}

// The launch menu exists even when it is not shown, so the test looks for its action in the menu
// bar.
bool menuBarHolds(MyAppDelegate& delegate, QMenu* menu) {
    return delegate.mainWindow().menuBar()->actions().contains(menu->menuAction());
}

// A fatal assertion returns from this helper only, so the calling test is marked as failed but
// goes on.
void waitIdle(VXDocument& doc) { ASSERT_TRUE(doc.engine().waitUntilIdle(kPatience)); }

class LaunchTest : public testing::Test {
protected:
    void SetUp() override { Probe::reset(); }
    void TearDown() override { SharedParameters::setPlayerMode(false); }
};

TEST_F(LaunchTest, StartsEveryEmbeddedDocumentAndSendsSpecialStart) {
    AppFolder folder(infoList(QStringLiteral("Orbit"), 0), {QStringLiteral("Doc#0.cft"), QStringLiteral("Doc#1.cft")});
    MyAppDelegate delegate(ApplicationFolder(folder.path()));
    delegate.applicationDidFinishLaunching();

    ASSERT_EQ(delegate.embeddedDocs(), QStringList({folder.item("Doc#0.cft"), folder.item("Doc#1.cft")}));
    ASSERT_EQ(delegate.startedDocuments().size(), 2u);
    EXPECT_EQ(delegate.documentController().documentCount(), 2u);
    for (const Ref<VXDocument>& doc : delegate.startedDocuments()) {
        waitIdle(*doc);
        // The cast gives null when the setting holds another type, so the assertion below covers a
        // wrong type before the value is read.
        const auto* timeOut = dynamic_cast<Number*>(doc->docSettings()->objectForKey("Update Time Out"));
        ASSERT_NE(timeOut, nullptr);
        EXPECT_EQ(timeOut->doubleValue(), 999999.0);
        EXPECT_TRUE(doc->isTimeRunning());
        // The load's first pass, then specialStart.
        EXPECT_EQ(Probe::runs(doc.get(), "specialStart"), 2);
    }
    EXPECT_FALSE(menuBarHolds(delegate, delegate.launchMenu()));
}

TEST_F(LaunchTest, LaunchMenuListsTheDocumentsInWalkOrderAndStartsTheOneChosen) {
    AppFolder folder(infoList(QStringLiteral("Orbit"), 1),
                     {QStringLiteral("sub/x.cft"), QStringLiteral("Doc#1.cft"), QStringLiteral("a.b.cft"),
                      QStringLiteral("Doc#0.cft"), QStringLiteral("y.txt"), QStringLiteral("sub/deeper/z.txt")});
    MyAppDelegate delegate(ApplicationFolder(folder.path()));
    delegate.applicationDidFinishLaunching();

    // The items were given with sub/x.cft first, yet x comes after the names of the top folder.
    // The two .txt files are left out, and a.b.cft is listed as "a".
    EXPECT_EQ(itemTitles(delegate.launchMenu()),
              QStringList({"Doc#0", "Doc#1", "a", "x", "-", "Launch All"}));
    EXPECT_TRUE(menuBarHolds(delegate, delegate.launchMenu()));
    EXPECT_EQ(delegate.documentController().documentCount(), 0u);
    EXPECT_TRUE(delegate.startedDocuments().empty());

    // Index 1 is Doc#1 in the order checked above. trigger() runs the handler before it returns,
    // so the controller can be asked at once.
    delegate.launchMenu()->actions()[1]->trigger();
    const auto docs = delegate.documentController().documents();
    ASSERT_EQ(docs.size(), 1u);
    waitIdle(*docs[0]);
    EXPECT_TRUE(docs[0]->isTimeRunning());
    // Started from the menu: the load's pass only, no specialStart.
    EXPECT_EQ(Probe::runs(docs[0].get(), "specialStart"), 1);

    // The same item again opens the document a second time.
    delegate.launchMenu()->actions()[1]->trigger();
    EXPECT_EQ(delegate.documentController().documentCount(), 2u);
}

TEST_F(LaunchTest, LaunchAllStartsEveryDocumentInOrder) {
    AppFolder folder(infoList(QStringLiteral("Orbit"), 1), {QStringLiteral("Doc#0.cft"), QStringLiteral("Doc#1.cft")});
    MyAppDelegate delegate(ApplicationFolder(folder.path()));
    delegate.applicationDidFinishLaunching();
    // With setting 1 the launch itself opens nothing, so both documents counted below come from
    // this item.
    delegate.mainWindow().launchAllItem()->trigger();
    EXPECT_EQ(delegate.documentController().documentCount(), 2u);
}

TEST_F(LaunchTest, WithoutItemsFolderNothingStartsAndTheLaunchMenuIsEmpty) {
    for (long long settings : {0LL, 1LL}) {
        AppFolder folder(infoList(QStringLiteral("Orbit"), settings), {}, false);
        MyAppDelegate delegate(ApplicationFolder(folder.path()));
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(delegate.embeddedDocs().isEmpty());
        EXPECT_EQ(delegate.documentController().documentCount(), 0u);
        // The separator and "Launch All" are there even without documents, so an empty launch menu
        // still has two entries.
        EXPECT_EQ(itemTitles(delegate.launchMenu()), QStringList({"-", "Launch All"}));
        EXPECT_EQ(menuBarHolds(delegate, delegate.launchMenu()), settings == 1);
    }
}

TEST_F(LaunchTest, AnEmbeddedDocumentThatCannotBeOpenedIsSkipped) {
    AppFolder folder(infoList(QStringLiteral("Orbit"), 0), {QStringLiteral("Doc#0.cft"), QStringLiteral("Doc#1.cft")});
    {
        // The valid document is overwritten in place: its name still gets it listed as embedded,
        // but opening it fails. The inner block closes the file, so the text is on disk before the
        // launch.
        QFile broken(folder.item("Doc#0.cft"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("this is no archive");
    }
    LogCapture log;
    MyAppDelegate delegate(ApplicationFolder(folder.path()));
    delegate.applicationDidFinishLaunching();
    // A failed document takes no place in the list, so index 0 is Doc#1 here.
    ASSERT_EQ(delegate.startedDocuments().size(), 1u);
    waitIdle(*delegate.startedDocuments()[0]);
    EXPECT_EQ(Probe::runs(delegate.startedDocuments()[0].get(), "specialStart"), 2);
    EXPECT_TRUE(log.contains("Doc#0.cft could not be opened"));
}

TEST_F(LaunchTest, MenusAreTitledWithTheBundleName) {
    struct Case {
        QString name;
        QString shown;
    };
    // An empty bundle name falls back to "Vexilo" in all four titles.
    for (const Case& c : {Case{QStringLiteral("Orbit"), QStringLiteral("Orbit")}, Case{QString(), QStringLiteral("Vexilo")}}) {
        AppFolder folder(infoList(c.name, 0), {});
        MyAppDelegate delegate(ApplicationFolder(folder.path()));
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(delegate.menuAbout()->text(), QStringLiteral("About ") + c.shown);
        EXPECT_EQ(delegate.menuHide()->text(), QStringLiteral("Hide ") + c.shown);
        EXPECT_EQ(delegate.menuQuit()->text(), QStringLiteral("Quit ") + c.shown);
        EXPECT_EQ(delegate.mainWindow().applicationMenu()->title(), c.shown);
    }
}

TEST_F(LaunchTest, LaunchSetsPlayerModeAndClearsTheParameterTable) {
    AppFolder folder(infoList(QStringLiteral("Orbit"), 0), {});
    // Both slots start with values the launch must change: slot 3 goes from 5 to 0 and slot 12
    // from 0 to 1. Values left over from before could not pass the loop below.
    SharedParameters::setP(3, 5.0f);
    SharedParameters::setP(12, 0.0f);
    MyAppDelegate delegate(ApplicationFolder(folder.path()));
    delegate.applicationDidFinishLaunching();
    for (unsigned i = 0; i < SharedParameters::kCount; ++i) EXPECT_EQ(delegate.getP(i), i == 12 ? 1.0f : 0.0f) << i;
    // Starting from 0 shows that the overload with a reference really writes its result.
    float p12 = 0.0f;
    delegate.getP(12, p12);
    EXPECT_EQ(p12, 1.0f);
    delegate.setP(99, 2.5f);
    EXPECT_EQ(SharedParameters::getP(99), 2.5f);
    // The table is static and outlives the delegate, so the slot is set back for later tests.
    delegate.setP(99, 0.0f);
}

TEST(EmbeddedDocumentsTest, LaunchTitlesAreTheNameUpToTheFirstDot) {
    EXPECT_EQ(launchTitle(QStringLiteral("/x/VXItems/Doc#0.cft")), QStringLiteral("Doc#0"));
    EXPECT_EQ(launchTitle(QStringLiteral("/x/VXItems/a.b.cft")), QStringLiteral("a"));
    EXPECT_EQ(launchTitle(QStringLiteral("/x/VXItems/sub/plain.cft")), QStringLiteral("plain"));
}

}  // namespace
}  // namespace apptest
