// The replacement views: the factory table, targets kept in the associates table, image drops on
// a view bound to a control node, the movie rectangle and the movie view's action.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "AppTestSupport.h"
#include "render/Associates.h"
#include "render/GLViewWidget.h"
#include "app/VXImageView.h"
#include "app/VXMovieView.h"
#include "app/VXProgressIndicator.h"
#include "app/VXTabView.h"
#include "app/VXTextView.h"
#include "render/ViewFactory.h"
#include "render/ViewTargets.h"
#include "platform/BinarySemaphore.h"

namespace apptest {
namespace {

using namespace vx;

template <class View>
bool madeAs(const char* className) {
    std::unique_ptr<QWidget> w(ViewFactory::create(QString::fromLatin1(className)));
    return dynamic_cast<View*>(w.get()) != nullptr;
}

TEST(ViewFactoryTest, EveryReplacedClassMakesTheSystemsView) {
    EXPECT_TRUE(madeAs<VXMovieView>("VXMovieView"));
    EXPECT_TRUE(madeAs<VXTextView>("QTextEdit"));
    EXPECT_TRUE(madeAs<VXProgressIndicator>("QProgressBar"));
    EXPECT_TRUE(madeAs<VXImageView>("QLabel"));
    EXPECT_TRUE(madeAs<VXTabView>("QTabWidget"));
    EXPECT_TRUE(madeAs<GLViewWidget>("QOpenGLWidget"));
    EXPECT_TRUE(madeAs<GLViewWidget>("MyOpenGLView"));
    // A class with no replacement gives null rather than a plain widget.
    EXPECT_EQ(ViewFactory::create(QStringLiteral("QSlider")), nullptr);
    const QStringList names = ViewFactory::classNames();
    // The order of the names is part of what is checked, not just their presence.
    EXPECT_LT(names.indexOf("VXMovieView"), names.indexOf("QTextEdit"));
    EXPECT_LT(names.indexOf("QLabel"), names.indexOf("QOpenGLWidget"));

    // With a parent given, the child belongs to it and goes when the parent is deleted, so the
    // child is not deleted here.
    auto* parent = new QWidget;
    QWidget* child = ViewFactory::create(QStringLiteral("QTabWidget"), parent);
    EXPECT_EQ(child->parent(), parent);
    delete parent;
}

TEST(ViewTargetsTest, TargetsLiveInTheAssociatesTableUntilTheirViewGoes) {
    Associates& table = applicationAssociates();
    // Earlier tests may have left entries in the shared table, so only differences from this count
    // mean anything.
    const size_t before = table.targetCount();
    Ref<Object> target = make<Object>();
    auto text = std::make_unique<VXTextView>();
    auto tabs = std::make_unique<VXTabView>();
    text->setTarget(target);
    tabs->setTarget(target);
    // One target is read back through its view and the other through the table, showing that both
    // routes reach the same entry.
    EXPECT_EQ(text->target().get(), target.get());
    EXPECT_EQ(table.targetOf(tabs.get()).get(), target.get());
    EXPECT_EQ(table.targetCount(), before + 2);
    // Destroying a view removes its entry without a call to setTarget, taking the count from
    // before + 2 to before + 1.
    text.reset();
    EXPECT_EQ(table.targetCount(), before + 1);
    // A null target removes the entry instead of storing a null, which brings the count back to
    // its start.
    tabs->setTarget(nullptr);
    EXPECT_EQ(table.targetCount(), before);
    EXPECT_EQ(tabs->target(), nullptr);

    auto view = std::make_unique<GLViewWidget>();
    table.setQObject(Associates::kSharedGLView, view.get());
    EXPECT_EQ(table.qobjectForKey("SHARED-GL-VIEW"), view.get());
    // The table must not keep a dangling pointer: once the widget is destroyed, its key yields
    // null.
    view.reset();
    EXPECT_EQ(table.qobjectForKey("SHARED-GL-VIEW"), nullptr);
    table.setObject(Associates::kEvent, target);
    EXPECT_EQ(table.objectForKey("EVENT").get(), target.get());
    // Storing null clears the key, so the shared table does not keep the target after this test.
    table.setObject(Associates::kEvent, nullptr);
    EXPECT_EQ(table.objectForKey("EVENT"), nullptr);
}

class ImageDropTest : public testing::Test {
protected:
    void SetUp() override {
        control = makeControlNode();
        // Skipping here returns from SetUp before the document exists, but TearDown still runs,
        // hence its null check.
        if (!control) GTEST_SKIP() << "the interface layer's control node needs its own drop test";
        doc = make<VXDocument>();
        control->setDocument(doc.get());
        view.setTarget(control);
        view.resize(100, 100);
    }
    void TearDown() override {
        if (doc) doc->close();
    }
    QString image(const char* name, QSize size) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::red);
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        // The format is given explicitly, so a name such as two.jpg.txt still holds PNG data.
        // EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(img.save(path, "PNG"));
        return path;
    }
    QString text(const char* name) {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain text");
        return path;
    }
    // Drag events keep only a pointer to the mime data, so the caller must hold the result until
    // the event has been handled.
    static std::unique_ptr<QMimeData> filesMime(const QStringList& paths) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths) urls.append(QUrl::fromLocalFile(p));
        mime->setUrls(urls);
        return mime;
    }
    // True only if the view accepts the drag and also settles on copying; actions is what the drag
    // source allows.
    bool dragEnterAccepted(const QMimeData& mime, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        QDragEnterEvent enter(QPoint(10, 10), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    }
    bool drop(const QMimeData& mime) {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
    // The cast is unchecked: the control must really be a ControlStandIn.
    std::vector<ControlStandIn::Action>& actions() { return static_cast<ControlStandIn&>(*control).actions; }

    QTemporaryDir dir;
    Ref<VXDocument> doc;
    Ref<Quelcom> control;
    // Declared last, so the view is destroyed first, while its control and document are still
    // held.
    VXImageView view;
};

TEST_F(ImageDropTest, TwoImagesSendTwoActionsAndTheSecondStays) {
    const auto mime = filesMime({image("one.png", QSize(4, 3)), image("two.jpg.txt", QSize(7, 5))});
    EXPECT_TRUE(dragEnterAccepted(*mime));
    EXPECT_TRUE(drop(*mime));
    ASSERT_EQ(actions().size(), 2u);
    // One action per image file. The sender is null, unlike the movie view's, and the update lock
    // must be free while the action is sent.
    for (const auto& a : actions()) {
        EXPECT_EQ(a.sender, nullptr);
        EXPECT_TRUE(a.updateLockFree);
    }
    EXPECT_EQ(view.image().size(), QSize(7, 5));  // read by content, whatever the name says
}

// Entering is judged without reading the file, so the text file named like a picture is accepted;
// only the drop finds no image in it, and then neither the view nor the control changes.
TEST_F(ImageDropTest, ANonImageFileSendsNothingButTheDropSucceeds) {
    const auto mime = filesMime({text("notes.png")});
    EXPECT_TRUE(dragEnterAccepted(*mime));
    EXPECT_TRUE(drop(*mime));
    EXPECT_TRUE(actions().empty());
    EXPECT_TRUE(view.image().isNull());
}

// Each refusal breaks one condition: the source allows only moving, the data holds no files, or
// the target is no control node.
TEST_F(ImageDropTest, OnlyCopyableFileDragsOnAControlsViewAreTaken) {
    const auto files = filesMime({image("one.png", QSize(2, 2))});
    EXPECT_FALSE(dragEnterAccepted(*files, Qt::MoveAction));
    QMimeData words;
    words.setText(QStringLiteral("words"));
    EXPECT_FALSE(dragEnterAccepted(words));

    view.setTarget(make<ControlStandIn>());  // not a control node
    EXPECT_FALSE(dragEnterAccepted(*files));
}

TEST(MovieViewTest, TheMovieKeepsItsAspectRatioCentredInTheView) {
    struct Case {
        QSize view;
        QSize movie;
        bool controller;
        QRectF expected;
    };
    // Row one scales by 200/320, giving a height of 112.5 and a top of (400 - 112.5) / 2 = 143.75.
    // In row two the view offers 384 and the movie counts as 320 x 196, so the height is 122.5 and
    // the top (384 - 122.5) / 2 = 130.75.
    const Case cases[] = {
        // A wide movie in a tall view: full width, centred vertically.
        {QSize(200, 400), QSize(320, 180), false, QRectF(0, 143.75, 200, 112.5)},
        // The controller bar takes 16 from the view and counts in the natural size.
        {QSize(200, 400), QSize(320, 180), true, QRectF(0, 130.75, 200, 122.5)},
        // A tall movie in a wide view: full height, centred horizontally.
        {QSize(400, 200), QSize(100, 200), false, QRectF(150, 0, 100, 200)},
        // Same aspect: the whole view.
        {QSize(320, 180), QSize(640, 360), false, QRectF(0, 0, 320, 180)},
    };
    for (const Case& c : cases) {
        VXMovieView view;
        view.resize(c.view);
        view.setControllerVisible(c.controller);
        view.setMovie(make<Object>(), c.movie);
        EXPECT_EQ(view.movieRect(), c.expected) << c.view.width() << "x" << c.view.height();
    }
}

TEST(MovieViewTest, SettingAMovieTellsTheTargetUnlessAnUpdateRuns) {
    Ref<Quelcom> control = make<ControlStandIn>();
    Ref<VXDocument> doc = make<VXDocument>();
    control->setDocument(doc.get());
    VXMovieView view;
    view.setTarget(control);
    auto& actions = static_cast<ControlStandIn&>(*control).actions;

    view.setMovie(make<Object>(), QSize(10, 10));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].sender, &view);

    // With the update lock held, setMovie must not notify the target, so the count stays at the
    // one action sent before.
    ASSERT_TRUE(doc->engine().acquireUpdateLock(kPatience));  // as during a pass
    view.setMovie(make<Object>(), QSize(10, 10));
    doc->updateLock().release();
    EXPECT_EQ(actions.size(), 1u);
    doc->close();
}

// No target and no file are needed here, whereas the image view refuses a drag of mere text. Of
// the two actions offered, copy must be chosen.
TEST(MovieViewTest, ADragEnteringIsAnsweredWithACopy) {
    VXMovieView view;
    QMimeData mime;
    mime.setText(QStringLiteral("anything"));
    QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction | Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
}

}  // namespace
}  // namespace apptest
