// The close request: it closes a document that is still open, once, from whichever thread it was
// posted; outside player mode it only beeps and logs.
#include <QAction>
#include <QCoreApplication>
#include <thread>

#include "AppTestSupport.h"
#include "app/MyAppDelegate.h"
#include "app/VXApp.h"
#include "app/VXDocController.h"
#include "collections/ValueOperations.h"
#include "values/Parameter.h"
#include "core/SharedParameters.h"
#include "core/UpdateEngine.h"
#include "platform/Log.h"

namespace apptest {
namespace {

using namespace vx;

// Launches a player on two embedded documents, so that each test can close one and see that the
// other is left alone.
class CloseRequestTest : public testing::Test {
protected:
    void SetUp() override {
        delegate.applicationDidFinishLaunching();
        // A fatal failure here skips the test body, which would otherwise use two empty
        // references.
        ASSERT_EQ(delegate.startedDocuments().size(), 2u);
        first = delegate.startedDocuments()[0];
        second = delegate.startedDocuments()[1];
    }
    // Player mode is a static setting that outlives the delegate, so it is put back for the tests
    // that follow.
    void TearDown() override { SharedParameters::setPlayerMode(false); }

    // Delivers only the waiting close requests, at once and on the calling thread, and leaves
    // other posted events in the queue.
    static void serveRequests() { QCoreApplication::sendPostedEvents(qApp, CloseDocumentEvent::eventType()); }

    // Must stay above the delegate, whose initialiser takes this folder's path. Members are
    // destroyed in reverse, so the folder also outlasts the delegate.
    AppFolder folder{infoList(QStringLiteral("Orbit"), 0), {QStringLiteral("Doc#0.cft"), QStringLiteral("Doc#1.cft")}};
    MyAppDelegate delegate{ApplicationFolder(folder.path())};
    Ref<VXDocument> first, second;
};

TEST_F(CloseRequestTest, ARepeatedRequestClosesTheDocumentOnce) {
    VXDocController& controller = delegate.documentController();
    int closed = 0;
    QObject watcher;  // ends the connection with the test
    QObject::connect(&controller, &VXDocController::documentClosed, &watcher, [&](VXDocument* doc) {
        EXPECT_EQ(doc, first.get());
        ++closed;
    });
    // Both requests are made before either is served, so the second is asked while the document is
    // still open.
    VXApp::postCloseRequest(first.get());
    VXApp::postCloseRequest(first.get());
    serveRequests();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(controller.isOpen(first.get()));
    EXPECT_FALSE(second->isClosed());
    EXPECT_EQ(controller.documentCount(), 1u);

    // A request naming a document closed since is dropped when it is posted.
    VXApp::postCloseRequest(first.get());
    serveRequests();
    EXPECT_EQ(closed, 1);
}

TEST_F(CloseRequestTest, ARequestFromAnUpdateThreadIsServedOnTheMainThread) {
    std::thread poster([&] { VXApp::postCloseRequest(second.get()); });
    // After the join the request has certainly been posted, so the document being open below shows
    // that posting alone closes nothing.
    poster.join();
    EXPECT_FALSE(second->isClosed());  // nothing happens before the main thread serves it
    ASSERT_TRUE(serveUntil([&] { return second->isClosed(); }));
    EXPECT_EQ(delegate.documentController().documentCount(), 1u);
}

TEST_F(CloseRequestTest, AReturnNodeClosesItsDocumentOnceThroughTheEnginesHook) {
    VXDocController& controller = delegate.documentController();
    int closed = 0;
    QObject watcher;
    QObject::connect(&controller, &VXDocController::documentClosed, &watcher, [&](VXDocument*) { ++closed; });
    // Counts the requests the application receives.
    struct RequestCounter : QObject {
        int seen = 0;
        // Answering false lets the event travel on to the application, so counting does not stop
        // the close.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == CloseDocumentEvent::eventType()) ++seen;
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    // A trigger above 0 asks at every computation: three passes before the main thread serves.
    Ref<Parameter> trigger = Parameter::withValue(1);
    trigger->setDocument(second.get());
    Ref<Quelcom> ret = Operation::makeNode<Return>();
    ret->operation()->connect(trigger.get(), "Trigger");
    ret->setDocument(second.get());
    for (int pass = 0; pass < 3; ++pass) {
        second->needsUpdateDueToChangedItem(ret.get(), pass == 0);
        // Waiting for the engine after each request makes the three computations separate passes
        // instead of letting them run into one.
        ASSERT_TRUE(second->engine().waitUntilIdle(kPatience));
    }
    EXPECT_FALSE(second->isClosed());
    ASSERT_TRUE(serveUntil([&] { return second->isClosed(); }));
    // Delivers any request still queued after the close while the filter is in place, so a surplus
    // one would show in both counts.
    serveRequests();
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(counter.seen, 1);  // one request waits per document, however often it is asked
    EXPECT_FALSE(first->isClosed());
}

TEST_F(CloseRequestTest, OutsidePlayerModeTheDocumentStaysOpen) {
    LogCapture log;
    // Switched off after the launch in SetUp, so the request meets a document that was opened as
    // the player opens it.
    SharedParameters::setPlayerMode(false);
    VXApp::postCloseRequest(first.get());
    serveRequests();
    EXPECT_FALSE(first->isClosed());
    EXPECT_TRUE(delegate.documentController().isOpen(first.get()));
    EXPECT_TRUE(log.contains("If we were in player mode, document would have closed"));
}

TEST_F(CloseRequestTest, TheRequestIsAnApplicationEventOfSubtypeOne) {
    // The event carries an identifier rather than a pointer. The controller turns it back into the
    // document, and 0 is never expected for an open one.
    CloseDocumentEvent event(delegate.documentController().identifierOf(first.get()));
    EXPECT_EQ(event.subtype(), 1);
    EXPECT_GE(int(event.type()), int(QEvent::User));
    EXPECT_NE(event.documentId(), 0u);
    EXPECT_EQ(delegate.documentController().documentWithIdentifier(event.documentId()).get(), first.get());
}

TEST(QuitTest, QuittingClosesEveryDocumentAndEndsTheirThreads) {
    Probe::reset();
    // The baseline is taken before the launch, so the checks count only the threads of these two
    // documents, one each.
    const size_t before = UpdateEngine::liveThreadCount();
    AppFolder folder(infoList(QStringLiteral("Orbit"), 0), {QStringLiteral("Doc#0.cft"), QStringLiteral("Doc#1.cft")});
    MyAppDelegate delegate{ApplicationFolder(folder.path())};
    delegate.applicationDidFinishLaunching();
    // These references keep the documents alive after the controller drops them, so their state
    // can still be asked after quitting.
    std::vector<Ref<VXDocument>> docs = delegate.documentController().documents();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(UpdateEngine::liveThreadCount(), before + 2);

    // Quit from the menu, inside the running event loop.
    QMetaObject::invokeMethod(delegate.menuQuit(), &QAction::trigger, Qt::QueuedConnection);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    for (const Ref<VXDocument>& doc : docs) {
        EXPECT_TRUE(doc->isClosed());
        EXPECT_FALSE(doc->engine().threadRunning());
    }
    EXPECT_EQ(delegate.documentController().documentCount(), 0u);
    EXPECT_EQ(UpdateEngine::liveThreadCount(), before);
    // This test has no fixture to restore the mode for it.
    SharedParameters::setPlayerMode(false);
}

}  // namespace
}  // namespace apptest
