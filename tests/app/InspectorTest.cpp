// The inspector: a document without windows of its own gets one by itself; it lists the named
// nodes with their class, value, usability and update count as the passes leave them, filters them
// by name, reads only after a pass, and goes with its document. Real widgets, on the display.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "app/DocumentInspector.h"
#include "app/InspectorMenu.h"
#include "app/PlayerDocument.h"
#include "app/PlayerWindow.h"
#include "app/VXDocController.h"
#include "core/UpdateEngine.h"
#include "core/VXDocument.h"
#include "description/DescriptionFiles.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLock.h"
#include "render/RenderRegistration.h"

namespace {

using apptest::serveUntil;

// A timer ticking every 0.1 s, a score computed from it, and a node that cannot be computed.
constexpr const char* kCounter = R"({"version": 1, "nodes": [
    {"name": "period", "value": 0.1},
    {"name": "ticks", "operation": "Timer", "operands": {"Interval": "period"}},
    {"name": "ten", "value": 10},
    {"name": "zero", "value": 0},
    {"name": "score", "operation": "Linear", "operands": {"Reference parameter": "ticks", "Linear factor": "ten"}},
    {"name": "broken", "operation": "Linear", "flavour": "divide then keep",
     "operands": {"Reference parameter": "ten", "Linear factor": "zero"}}]})";

class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.path() + QStringLiteral("/counter.pft");
        std::vector<uint8_t> bytes;
        const auto built = vx::description::buildDocumentBytes(vx::description::Json::parse(kCounter),
                                                               vx::DocumentFormats::kPimFormat, bytes);
        ASSERT_TRUE(built.ok());
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }
    void TearDown() override { controller_.closeAllDocuments(); }

    // The row of a node, or -1.
    static int rowOf(QTableWidget* t, const QString& name) {
        for (int i = 0; i < t->rowCount(); ++i)
            if (t->item(i, 0) && t->item(i, 0)->text() == name) return i;
        return -1;
    }
    static QString cell(QTableWidget* t, const QString& name, int column) {
        const int row = rowOf(t, name);
        return row < 0 || !t->item(row, column) ? QString() : t->item(row, column)->text();
    }

    QTemporaryDir dir_;
    QString path_;
    vx::PlayerWindow window_;
    vx::VXDocController controller_{QStringLiteral("VexiloTest"), QStringLiteral("Inspector")};
    vx::InspectorMenu* menu_ = new vx::InspectorMenu(window_, controller_);
};

TEST_F(InspectorTest, ADocumentWithoutWindowsIsShownInItsInspectorAsItsPassesLeaveIt) {
    EXPECT_EQ(menu_->windowMenu()->title(), "Window");
    EXPECT_FALSE(menu_->inspectorAction()->isEnabled());
    vx::Ref<vx::VXDocument> doc = controller_.openDocument(path_);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(serveUntil([&] { return menu_->inspectorOf(doc.get()) && menu_->inspectorOf(doc.get())->isVisible(); }));
    vx::DocumentInspector* inspector = menu_->inspectorOf(doc.get());
    QTableWidget* table = inspector->table();
    EXPECT_TRUE(menu_->inspectorAction()->isEnabled());

    {
        vx::DocumentLock hold(*doc);
        doc->startTime();
    }
    // The timer's passes reach the table: score follows ticks, one pass's values at a time.
    ASSERT_TRUE(serveUntil([&] { return cell(table, "ticks", 2).toDouble() >= 3; })) << cell(table, "ticks", 2).toStdString();
    EXPECT_EQ(cell(table, "score", 2).toDouble(), cell(table, "ticks", 2).toDouble() * 10);
    EXPECT_EQ(cell(table, "score", 1), "Parameter");
    EXPECT_EQ(cell(table, "score", 3), "yes");
    EXPECT_GE(cell(table, "score", 4).toInt(), 2);
    EXPECT_EQ(cell(table, "broken", 3), "no");
    EXPECT_EQ(rowOf(table, "nothing"), -1);
    EXPECT_EQ(table->rowCount(), 6);
    // It reads only after a pass: never more often than passes end (and the first reading).
    EXPECT_LE(uint64_t(inspector->refreshCount()), doc->engine().completedPasses() + 1);

    inspector->searchField()->setText(QStringLiteral("SCO"));
    for (int i = 0; i < table->rowCount(); ++i)
        EXPECT_EQ(table->isRowHidden(i), table->item(i, 0)->text() != "score") << table->item(i, 0)->text().toStdString();
    const QImage shot = inspector->grab().toImage();
    inspector->searchField()->clear();
    EXPECT_FALSE(table->isRowHidden(rowOf(table, "ticks")));
    shot.save(QString::fromUtf8(VX_BUILD_SHOTS) + QStringLiteral("/inspector-search.png"));
    inspector->grab().save(QString::fromUtf8(VX_BUILD_SHOTS) + QStringLiteral("/inspector.png"));
    // The screen as the user sees it: the player's menu bar and the inspector beside it.
    window_.show();
    inspector->move(window_.frameGeometry().right() + 20, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));
    window_.repaint();
    inspector->repaint();
    QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1000, 420).save(QString::fromUtf8(VX_BUILD_SHOTS) +
                                                                           QStringLiteral("/player-inspector.png"));

    // The menu brings the same inspector forward; closing the document closes it.
    menu_->inspectorAction()->trigger();
    EXPECT_EQ(menu_->inspectorOf(doc.get()), inspector);
    QPointer<vx::DocumentInspector> gone(inspector);
    controller_.closeDocument(doc.get());
    ASSERT_TRUE(serveUntil([&] { return gone.isNull(); }));
    EXPECT_FALSE(menu_->inspectorAction()->isEnabled());
}

// The scene window of a document opened before is not the new document's own: a document without
// windows gets its inspector whatever the other documents show.
TEST_F(InspectorTest, AnotherDocumentsSceneWindowDoesNotKeepTheInspectorAway) {
    vx::registerRenderClasses();  // scenes and pictures, as the player has them
    vx::Ref<vx::VXDocument> scene =
        controller_.openDocument(QStringLiteral(VX_SOURCE_DIR) + QStringLiteral("/examples/scene/scene.json"));
    ASSERT_TRUE(scene);
    vx::PlayerDocument::showScenes(*scene);
    QWidget* sceneWindow = nullptr;
    ASSERT_TRUE(serveUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().startsWith(QStringLiteral("View "))) sceneWindow = w;
        return sceneWindow != nullptr;
    }));
    vx::Ref<vx::VXDocument> doc = controller_.openDocument(path_);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(serveUntil([&] { return menu_->inspectorOf(doc.get()) && menu_->inspectorOf(doc.get())->isVisible(); }));
    // The scene's document, which shows a window, got none.
    EXPECT_EQ(menu_->inspectorOf(scene.get()), nullptr);
}

// With several documents open, each inspector names the file of its own.
TEST_F(InspectorTest, EachInspectorIsTitledWithItsDocumentsFileName) {
    const QString other = dir_.path() + QStringLiteral("/second.pft");
    ASSERT_TRUE(QFile::copy(path_, other));
    vx::Ref<vx::VXDocument> first = controller_.openDocument(path_);
    vx::Ref<vx::VXDocument> second = controller_.openDocument(other);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(controller_.pathOf(second.get()), QFileInfo(other).absoluteFilePath());
    vx::DocumentInspector* a = menu_->inspect(first.get());
    vx::DocumentInspector* b = menu_->inspect(second.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Inspector \u2014 counter.pft"));
    EXPECT_EQ(b->windowTitle(), QStringLiteral("Inspector \u2014 second.pft"));
    controller_.closeDocument(second.get());
    EXPECT_EQ(controller_.pathOf(second.get()), QString());
}

TEST_F(InspectorTest, ADocumentThatOpensAWindowGetsNoInspectorUntilAsked) {
    QWidget own;
    own.setWindowTitle(QStringLiteral("the document's window"));
    own.show();
    vx::Ref<vx::VXDocument> doc = controller_.openDocument(path_);
    ASSERT_TRUE(doc);
    // The check runs once the posted tasks are served.
    bool checked = false;
    QTimer::singleShot(0, [&] { checked = true; });
    ASSERT_TRUE(serveUntil([&] { return checked; }));
    EXPECT_EQ(menu_->inspectorOf(doc.get()), nullptr);
    menu_->inspectorAction()->trigger();
    ASSERT_NE(menu_->inspectorOf(doc.get()), nullptr);
    EXPECT_TRUE(menu_->inspectorOf(doc.get())->isVisible());
}

// The inspector shows numbers as vexilo-tool prints them (3, 3.25), whether or not a description
// was read before in the process: ctest runs this test alone too (app-inspector-values), in a
// player that has opened nothing but a document file.
TEST(InspectorValuesTest, NumbersAreShownInTheirShortestForm) {
    vx::PlayerWindow window;
    vx::VXDocController controller{QStringLiteral("VexiloTest"), QStringLiteral("InspectorValues")};
    auto* menu = new vx::InspectorMenu(window, controller);
    vx::Ref<vx::VXDocument> doc =
        controller.openDocument(QStringLiteral(VX_SOURCE_DIR) + QStringLiteral("/fuzz/seeds/documents/arithmetic.pft"));
    ASSERT_TRUE(doc);
    vx::DocumentInspector* inspector = nullptr;
    ASSERT_TRUE(serveUntil([&] { return (inspector = menu->inspectorOf(doc.get())) && inspector->table()->rowCount() > 0; }));
    QTableWidget* table = inspector->table();
    auto value = [&](const QString& name) {
        for (int i = 0; i < table->rowCount(); ++i)
            if (table->item(i, 0) && table->item(i, 0)->text() == name) return table->item(i, 2)->text();
        return QString();
    };
    EXPECT_EQ(value(QStringLiteral("a")), QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("ratio")), QStringLiteral("3.25"));
    EXPECT_EQ(value(QStringLiteral("corner")), QStringLiteral("[3,4,0]"));
    // A document without timers has had its load's pass only.
    const QLabel* summary = inspector->findChild<QLabel*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->text(), QStringLiteral("%1 named nodes, 1 pass").arg(table->rowCount()));
    controller.closeAllDocuments();
}

}  // namespace
