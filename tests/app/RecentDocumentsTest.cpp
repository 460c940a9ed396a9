// Recent documents: opened documents are noted, most recent first, except those inside a folder
// whose name begins with "VexiloMB"; the File menu lists them.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/MyAppDelegate.h"
#include "app/PlayerWindow.h"
#include "app/VXDocController.h"
#include "core/SharedParameters.h"
#include "platform/Log.h"

namespace apptest {
namespace {

using namespace vx;

// Opening a file through the delegate or the controller notes its path in the controller's recent
// list, and the File menu is rebuilt from that list later, in the event loop. The fixture launches
// with no embedded documents, so the document count starts at zero. It clears the list before and
// after each test, which keeps entries of one test out of the next.
class RecentDocumentsTest : public testing::Test {
protected:
    void SetUp() override {
        delegate.documentController().clearRecentDocuments();
        delegate.applicationDidFinishLaunching();
    }
    void TearDown() override {
        delegate.documentController().clearRecentDocuments();
        SharedParameters::setPlayerMode(false);
    }
    QString documentAt(const QString& relative) {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        writeDocument(path);
        return path;
    }

    QTemporaryDir dir;
    AppFolder folder{infoList(QStringLiteral("Orbit"), 0), {}};
    MyAppDelegate delegate{ApplicationFolder(folder.path())};
};

TEST_F(RecentDocumentsTest, OpenedDocumentsAreNotedMostRecentFirst) {
    VXDocController& controller = delegate.documentController();
    const QString a = documentAt("a.cft"), b = documentAt("b.cft");
    delegate.openFiles({a, b});
    EXPECT_EQ(controller.documentCount(), 2u);
    // The files are opened in the order given, so b is the latest and stands first.
    EXPECT_EQ(controller.recentDocuments(), QStringList({b, a}));
    // Opening a listed document again moves its entry to the front without adding a second one:
    // {b, a} becomes {a, b}.
    controller.openDocument(a);
    EXPECT_EQ(controller.recentDocuments(), QStringList({a, b}));

    // The File menu follows (rebuilt once the change is served).
    ASSERT_TRUE(serveUntil([&] { return delegate.mainWindow().recentMenu()->actions().size() == 4; }));
    EXPECT_EQ(delegate.mainWindow().recentMenu()->actions()[0]->text(), QStringLiteral("a.cft"));
}

TEST_F(RecentDocumentsTest, DocumentsInsideVexiloMBFoldersAreNotNoted) {
    VXDocController& controller = delegate.documentController();
    // The folder that matters may lie several levels above the document. Its name must begin with
    // the word, so "NotVexiloMB" below does not count.
    const QString inside = documentAt("VexiloMBProduct/Resources/VXItems/Doc#0.cft");
    const QString besides = documentAt("NotVexiloMB/Doc#0.cft");
    ASSERT_TRUE(controller.openDocument(inside));
    EXPECT_TRUE(controller.recentDocuments().isEmpty());
    ASSERT_TRUE(controller.openDocument(besides));
    EXPECT_EQ(controller.recentDocuments(), QStringList({besides}));
    EXPECT_TRUE(VXDocController::isKeptOutOfRecents(QStringLiteral("/x/VexiloMB/d.pft")));
    EXPECT_FALSE(VXDocController::isKeptOutOfRecents(QStringLiteral("/x/MyVexiloMB/d.pft")));
}

TEST_F(RecentDocumentsTest, TheListKeepsTheTenLatest) {
    VXDocController& controller = delegate.documentController();
    // Noting a path does not need the file to exist. Of the numbers 0 to 11 the ten latest stay,
    // so the list runs from 11 down to 2.
    for (int i = 0; i < 12; ++i) controller.noteNewRecentDocument(QStringLiteral("/docs/%1.pft").arg(i));
    const QStringList recents = controller.recentDocuments();
    ASSERT_EQ(recents.size(), VXDocController::kMaxRecentDocuments);
    EXPECT_EQ(recents.front(), QStringLiteral("/docs/11.pft"));
    EXPECT_EQ(recents.back(), QStringLiteral("/docs/2.pft"));
}

TEST_F(RecentDocumentsTest, AFileThatCannotBeOpenedIsNeitherOpenNorNoted) {
    LogCapture log;
    // The failure does not reach the caller as an exception; it shows only in the log.
    delegate.openFiles({dir.path() + QStringLiteral("/missing.pft")});
    EXPECT_EQ(delegate.documentController().documentCount(), 0u);
    EXPECT_TRUE(delegate.documentController().recentDocuments().isEmpty());
    EXPECT_TRUE(log.contains("missing.pft could not be opened"));
}

}  // namespace
}  // namespace apptest
