// Scene windows with real widgets under the test display: the window shows the scene's frame at
// the size its operation gives, retitles itself, flips, goes full screen and back, and turns
// synthetic mouse presses, drags and releases into event values from the bottom left, with the
// hit zones of a real pick, delivered to the hosting control through an update pass.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "render/SceneEventHostTest.h"
#include "render/SceneTestSupport.h"
#include "collections/ExplicitContainer.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "geometry/Contour.h"
#include "platform/Clock.h"
#include "platform/MainThread.h"
#include "render/Associates.h"
#include "render/SceneWindow.h"
#include "render/Scenic.h"
#include "render/VXScene.h"
#include "render/VXSceneView.h"
#include "render/ViewTargets.h"

namespace {

using namespace vxtest;
using vx::Ref;

// Serves Qt's events and the main thread's tasks until `done` holds (false after 20 s).
template <class Pred>
bool pumpUntil(Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        vx::MainThread::drain();
    }
    return true;
}

Ref<vx::Contour> contour(std::initializer_list<vx::Vec3f> points) {
    Ref<vx::Contour> c = vx::make<vx::Contour>();
    for (const vx::Vec3f& p : points) c->addVertex(vx::Vector::with(p.x, p.y, p.z).get());
    return c;
}

// A document with a 4 x 3 orthographic scene "orbit" of 400 x 300 pixels (100 per unit): a line
// along y = 2.005 (row 200) from x = 0.5 to 3.5, and a dot at (1.005, 1.005) (pixel 100, 100).
class SceneWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        vx::SharedParameters::setPlayerMode(true);
        doc = vx::make<vx::VXDocument>();
        dot = vx::Vector::with(1.005f, 1.005f, 0);
        line = contour({{0.5f, 2.005f, 0}, {3.5f, 2.005f, 0}});
        list->addObject(line.get());
        list->addObject(dot.get());
        scene = vx::Operation::makeNode<vx::Scenic>();
        scene->setName("orbit");
        auto* op = scene->operation();
        op->connect(list.get(), "Drawing list");
        op->connect(frame.get(), "Frame");
        op->connect(scale.get(), "Scale");
        for (vx::Quelcom* n : std::initializer_list<vx::Quelcom*>{dot.get(), line.get(), list.get(), frame.get(), scale.get(), scene.get()})
            add(n);
    }
    void TearDown() override {
        doc->close();
        vx::SharedParameters::setPlayerMode(false);
    }
    void add(vx::Quelcom* n) {
        n->setDocument(doc.get());
        nodes.push_back(n);
    }
    // A first pass over every node, as a load runs.
    void firstPass() {
        doc->needsUpdateDueToChangedItems(nodes, true);
        ASSERT_TRUE(vx::MainThread::acquireServicing(doc->updateLock(), vx::durationFromSeconds(30)));
        doc->updateLock().release();
    }
    vx::VXScene& sceneNode() { return *static_cast<vx::VXScene*>(scene.get()); }
    vx::SceneWindow* shownWindow() {
        EXPECT_TRUE(pumpUntil([&] { return sceneNode().window() != nullptr; }));
        sceneNode().toggleScene();
        EXPECT_TRUE(pumpUntil([&] { return sceneNode().window() && sceneNode().window()->isVisible(); }));
        vx::SceneWindow* w = sceneNode().window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    // The colour of a view pixel (from the bottom left) as the window shows it.
    static QColor shown(vx::SceneWindow& w, int x, int y) {
        const QImage frame = w.viewWidget()->lastFrame();
        return frame.pixelColor(x, frame.height() - 1 - y);
    }

    Ref<vx::VXDocument> doc;
    Ref<vx::ExplicitContainer> list = vx::make<vx::ExplicitContainer>();
    Ref<vx::Contour> frame = contour({{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {4, 3, 0}});
    Ref<vx::Parameter> scale = vx::Parameter::withValue(400);
    Ref<vx::Vector> dot;
    Ref<vx::Contour> line;
    Ref<vx::Quelcom> scene;
    std::vector<vx::Quelcom*> nodes;
};

TEST_F(SceneWindowTest, TheWindowShowsTheFrameAtItsSizeAndFlips) {
    firstPass();
    vx::SceneWindow* w = shownWindow();
    ASSERT_TRUE(w);
    ASSERT_TRUE(pumpUntil([&] { return w->windowTitle() == "View orbit 400 x 300"; })) << w->windowTitle().toStdString();
    EXPECT_EQ(sceneNode().tagDescription(), "400 x 300");
    EXPECT_EQ(w->viewWidget()->size(), QSize(400, 300));
    ASSERT_TRUE(pumpUntil([&] { return !w->viewWidget()->lastFrame().isNull(); }));
    EXPECT_EQ(shown(*w, 200, 200), QColor(Qt::white));
    EXPECT_EQ(shown(*w, 200, 150), QColor(Qt::black));

    // What the user sees: the window itself, saved for a look.
    const QImage screenshot = w->grab().toImage();
    screenshot.save(QString::fromStdString((std::filesystem::temp_directory_path() / "vexilo-scene-window.png").string()));
    const QPoint lineInWidget = w->viewWidget()->mapTo(w, QPoint(200, 300 - 1 - 200));
    EXPECT_EQ(screenshot.pixelColor(lineInWidget), QColor(Qt::white));

    // The flip box draws the scene upside down: the line moves to row 300 - 1 - 200.
    QTest::mouseClick(w->flipBox(), Qt::LeftButton);
    EXPECT_TRUE(sceneNode().flipped());
    EXPECT_TRUE(sceneNode().view()->flipped());
    ASSERT_TRUE(pumpUntil([&] { return shown(*w, 200, 99) == QColor(Qt::white); })) << "not flipped";
    EXPECT_EQ(shown(*w, 200, 200), QColor(Qt::black));

    // A new width, and the scene computed again: the operation resizes the view, the window fits it and retitles.
    scale->setValue(200);
    doc->needsUpdateDueToChangedItem(scene.get());
    ASSERT_TRUE(pumpUntil([&] { return w->windowTitle() == "View orbit 200 x 150"; }))
        << w->windowTitle().toStdString() << " / " << sceneNode().tagDescription();
    ASSERT_TRUE(pumpUntil([&] { return w->viewWidget()->size() == QSize(200, 150); }));
    EXPECT_EQ(sceneNode().tagDescription(), "200 x 150");

    // Closing hides the window; it is never destroyed.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(sceneNode().window(), w);
}

TEST_F(SceneWindowTest, PassesDrawingTheSceneAndPaintsOfTheWindowTakeTurns) {
    firstPass();
    vx::SceneWindow* w = shownWindow();
    ASSERT_TRUE(w);
    // Each round: a pass draws the scene on the update thread while the main thread repaints the
    // same view (its 0.1 s try of the update lock either waits the pass out or skips the paint).
    for (int round = 0; round < 50; ++round) {
        scale->setValue(round % 2 ? 200.0f : 400.0f);
        doc->needsUpdateDueToChangedItem(scene.get());
        w->redisplay();
        ASSERT_TRUE(vx::MainThread::acquireServicing(doc->updateLock(), vx::durationFromSeconds(30))) << round;
        doc->updateLock().release();
    }
    // Every lock was given back: another thread can draw into the view.
    std::thread other([&] { sceneNode().view()->drawRect(); });
    other.join();
    ASSERT_TRUE(pumpUntil([&] { return w->windowTitle() == "View orbit 200 x 150"; })) << w->windowTitle().toStdString();
    // At 200 x 150 (50 pixels per unit) the line along y = 2.005 is row 100.
    ASSERT_TRUE(pumpUntil([&] { return shown(*w, 100, 100) == QColor(Qt::white); }));
}

TEST_F(SceneWindowTest, FullScreenOnAPickedScreenAndBackWithEscape) {
    firstPass();
    vx::SceneWindow* w = shownWindow();
    ASSERT_TRUE(w);
    const QSize normal = w->size();
    QScreen* screen = QGuiApplication::screens().front();
    // The menu lists every screen.
    QMenu* screens = w->viewMenu()->actions().front()->menu();
    ASSERT_TRUE(screens);
    EXPECT_EQ(screens->actions().size(), QGuiApplication::screens().size());
    screens->actions().front()->trigger();
    ASSERT_TRUE(pumpUntil([&] { return w->isFullScreen() && w->geometry() == screen->geometry(); }))
        << w->geometry().width() << " x " << w->geometry().height();
    EXPECT_TRUE(w->isFullScreenMode());
    EXPECT_FALSE(w->flipBox()->isVisible());
    // The picture keeps its proportions, centred: 4:3 on the screen's height or width.
    const QRectF picture = w->viewWidget()->pictureRect();
    EXPECT_NEAR(picture.width() / picture.height(), 4.0 / 3.0, 0.01);

    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !w->isFullScreen() && w->size() == normal; }));
    EXPECT_FALSE(w->isFullScreenMode());
    EXPECT_TRUE(w->flipBox()->isVisible());

    // The shortcut goes full screen on the window's screen, and leaves again.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return w->isFullScreen(); }));
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return !w->isFullScreen(); }));
}

TEST_F(SceneWindowTest, MouseEventsReachTheHostingControlFromTheBottomLeftWithTheHitZones) {
    registerTestControls();
    // The control hosting the scene, its attributes with two sensitive zones, and a probe of its
    // events.
    Ref<vx::ExplicitContainer> dots = vx::make<vx::ExplicitContainer>(), lines = vx::make<vx::ExplicitContainer>();
    dots->addObject(dot.get());
    lines->addObject(line.get());
    Ref<vx::Data> attributes = data({{"SENSITIVE", dict({{"lines", lines}, {"dots", dots}})}});
    Ref<vx::Quelcom> control = vx::Operation::makeNode<TestControlOp>();
    control->operation()->connect(scene.get(), "Scene");
    control->operation()->connect(attributes.get(), "Attributes");
    Ref<vx::Quelcom> probeNode = vx::Operation::makeNode<EventProbe>();
    auto* probe = static_cast<EventProbe*>(probeNode->operation());
    probe->connect(control.get(), "In");
    for (vx::Quelcom* n : std::initializer_list<vx::Quelcom*>{attributes.get(), control.get(), probeNode.get()}) add(n);
    firstPass();
    vx::SceneWindow* w = shownWindow();
    ASSERT_TRUE(w);
    vx::SceneViewWidget* v = w->viewWidget();

    // Over the dot: view pixel (100, 100) is widget row 300 - 1 - 100.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 199));
    ASSERT_TRUE(probe->waitForEvents(1));
    EXPECT_EQ(vx::applicationAssociates().objectForKey(vx::Associates::kEvent).get(), sceneNode().view());
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 100), v->mapToGlobal(QPointF(150, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &move);
    ASSERT_TRUE(probe->waitForEvents(2));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_TRUE(probe->waitForEvents(3));
    EXPECT_FALSE(vx::applicationAssociates().objectForKey(vx::Associates::kEvent));
    // A press away from everything: no zone, and still an event.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(350, 50));
    ASSERT_TRUE(probe->waitForEvents(4));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(350, 50));
    ASSERT_TRUE(probe->waitForEvents(5));

    auto events = probe->events();
    EXPECT_EQ(entry(*events[0], "EVENT"), "MOUSE DOWN");
    EXPECT_EQ(entry(*events[0], "X POSITION"), "100.000000");
    EXPECT_EQ(entry(*events[0], "Y POSITION"), "101.000000");
    Ref<vx::Data> zones = vx::Data::readFromData(events[0]->valueForKey("MOUSE DOWN"));
    ASSERT_TRUE(zones);
    vx::Array* names = vx::Data::keysOf(zones->myDic());
    vx::Array* counts = vx::Data::valuesOf(zones->myDic());
    ASSERT_TRUE(names && counts);
    ASSERT_EQ(names->count(), 1u) << "only the dot's zone was hit";
    EXPECT_EQ(vx::as<vx::String>(names->objectAtIndex(0))->utf8(), "dots");
    EXPECT_EQ(vx::as<vx::String>(counts->objectAtIndex(0))->utf8(), "1");

    EXPECT_EQ(entry(*events[1], "EVENT"), "MOUSE DRAGGED");
    EXPECT_EQ(entry(*events[1], "Y POSITION"), "200.000000");
    EXPECT_EQ(entry(*events[2], "EVENT"), "MOUSE UP");
    EXPECT_EQ(entry(*events[2], "X POSITION"), "150.000000");
    Ref<vx::Data> none = vx::Data::readFromData(events[3]->valueForKey("MOUSE DOWN"));
    ASSERT_TRUE(none);
    EXPECT_EQ(vx::Data::keysOf(none->myDic())->count(), 0u);
}

}  // namespace
