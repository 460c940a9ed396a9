// A document that fails to load, or loads with classes replaced by placeholders, is reported in a
// window naming the file and the reason, with the document's log in its details.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "app/VXDocController.h"
#include "core/VXDocument.h"

namespace apptest {
namespace {

using namespace vx;

// Opens files through VXDocController and then looks for the resulting problem window among Qt's
// top-level widgets, by object name, since the controller does not hand it over. A failed load
// must give a critical box, a load with placeholders a warning box and a good load none.
// Visibility counts because a closed box can still exist as a widget. The windows are shared by
// the whole process, so each round closes its box before the next load, or the next search could
// find the old one.
QMessageBox* shownProblem() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == QStringLiteral("loadProblem") && box->isVisible())
            return box;
    return nullptr;
}

// Loops because several loads may each have left a box. After a close, events are served until the
// search finds another box or none; the old pointer is only compared, not followed.
void closeProblems() {
    while (QMessageBox* box = shownProblem()) {
        box->close();
        serveUntil([&] { return shownProblem() != box; });
    }
}

// The screen as a user sees it, for a look at the window (written beside the test's temporary files).
void screenshot(QWidget* window, const QString& name) {
    // ASSERT_TRUE returns from this helper alone: the calling test is marked failed but goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->repaint();  // painted now, not at the next pass of the event loop
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QDir::tempPath() + QStringLiteral("/vexilo-") + name + QStringLiteral(".png"));
}

class LoadProblemTest : public testing::Test {
protected:
    void SetUp() override { closeProblems(); }  // those of earlier tests' loads
    void TearDown() override { closeProblems(); }
    // Declared before the controller, so it is destroyed after it and the files outlive the
    // controller.
    QTemporaryDir dir;
    VXDocController controller{QStringLiteral("VexiloTests"), QStringLiteral("LoadProblem")};
};

// Three ways to fail with three reasons: no file, unreadable contents, and a directory where a
// file is expected.
TEST_F(LoadProblemTest, AFailedLoadShowsTheFileAndTheReason) {
    struct Case {
        QString file;
        QByteArray bytes;
        QString reason;
    };
    const QString damaged = dir.path() + QStringLiteral("/damaged.pft");
    const QString folder = dir.path() + QStringLiteral("/folder.pft");
    // A directory whose name ends like a document's, so only its kind can give it away.
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::vector<Case> cases = {
        {dir.path() + QStringLiteral("/missing.pft"), {}, QStringLiteral("cannot be opened")},
        {damaged, QByteArray("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@", 19), QStringLiteral("could not be read")},
        {folder, {}, QStringLiteral("is a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Rows without bytes write nothing: the missing file stays missing and the folder stays a
        // folder.
        if (!c.bytes.isEmpty()) {
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_FALSE(controller.openDocument(c.file));
        // The box need not be up when openDocument returns, so events are served until it shows.
        ASSERT_TRUE(serveUntil([] { return shownProblem() != nullptr; }));
        QMessageBox* box = shownProblem();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // The main text carries the bare file name, the informative text the full path and the
        // reason.
        EXPECT_TRUE(box->text().contains(QFileInfo(c.file).fileName())) << box->text().toStdString();
        EXPECT_TRUE(box->informativeText().contains(c.reason)) << box->informativeText().toStdString();
        EXPECT_TRUE(box->informativeText().contains(c.file));
        if (c.file == damaged) screenshot(box, QStringLiteral("load-failed"));
        closeProblems();
    }
}

// The reason begins with what happened to the file in plain words; the reader's words follow.
TEST_F(LoadProblemTest, TheReasonSaysFirstWhatHappenedToTheFile) {
    const QString whole = dir.path() + QStringLiteral("/whole.pft");
    writeDocument(whole);
    QFile source(whole);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // Ensures that half of the bytes is a real piece of a document, not next to nothing.
    ASSERT_GT(bytes.size(), 100);
    struct Case {
        QString file;
        QByteArray bytes;
        // The summary must open the informative text; the detail may stand anywhere in it.
        QString summary;
        QString detail;
    };
    const std::vector<Case> cases = {
        {dir.path() + QStringLiteral("/missing.pft"), {}, QStringLiteral("The file cannot be opened: No such file or directory."), {}},
        {dir.path() + QStringLiteral("/empty.pft"), QByteArray(""), QStringLiteral("The file is empty."),
         QStringLiteral("at byte 0: expected the streamer version")},
        {dir.path() + QStringLiteral("/cut.pft"), bytes.left(bytes.size() / 2),
         QStringLiteral("The file is cut short (it may be incomplete or damaged)."), QStringLiteral("could not be read: at byte")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The missing file is told by its summary. Empty bytes cannot decide it here, as the empty
        // file has none either and must still be created.
        if (!c.summary.contains(QStringLiteral("opened"))) {
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_FALSE(controller.openDocument(c.file));
        ASSERT_TRUE(serveUntil([] { return shownProblem() != nullptr; }));
        const QString info = shownProblem()->informativeText();
        // With no detail a blank line follows the summary; with one, a single line break leads to
        // the reader's words.
        EXPECT_TRUE(info.startsWith(c.summary + (c.detail.isEmpty() ? QStringLiteral("\n\n") : QStringLiteral("\n"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(c.detail)) << info.toStdString();
        if (c.file.endsWith(QStringLiteral("cut.pft"))) screenshot(shownProblem(), QStringLiteral("load-cut-short"));
        closeProblems();
    }
}

TEST_F(LoadProblemTest, ALoadWithPlaceholdersSaysWhatASaveWouldLose) {
    const QString doc = QStringLiteral(VX_SOURCE_DIR "/tests/tools/fixtures/damaged/unknown-class-resave-loses-data.pft");
    Ref<VXDocument> opened = controller.openDocument(doc);
    // Unlike a failed load, this one returns a document and still raises a window.
    ASSERT_TRUE(opened);
    ASSERT_TRUE(serveUntil([] { return shownProblem() != nullptr; }));
    QMessageBox* box = shownProblem();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("Paramxter"))) << box->informativeText().toStdString();
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("lose their data")));
    EXPECT_TRUE(box->detailedText().contains(QStringLiteral("Paramxter"))) << box->detailedText().toStdString();
    screenshot(box, QStringLiteral("load-placeholders"));
    closeProblems();
    controller.closeDocument(opened.get());

    // A document that loads cleanly shows nothing.
    const QString clean = dir.path() + QStringLiteral("/clean.cft");
    writeDocument(clean);
    Ref<VXDocument> good = controller.openDocument(clean);
    ASSERT_TRUE(good);
    // Gives a window that was queued by the load its chance to appear; without this the check
    // below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownProblem(), nullptr);
    controller.closeDocument(good.get());
}

}  // namespace
}  // namespace apptest
