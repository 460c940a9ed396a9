// The player: marks the main thread, enters the classes and the replacement views, makes the
// application, its document controller and its delegate, and runs the event loop. Every event
// handler runs inside the application's guard (VXApp::notify): a failing action is logged and
// abandoned, and the program goes on. Arguments left after Qt's own are documents to open.
#include <QStringList>
#include <QTimer>

#include "app/MainLoopBridge.h"
#include "app/MyAppDelegate.h"
#include "app/PlayerWindow.h"
#include "app/ReplacementViews.h"
#include "app/VXApp.h"
#include "network/NetworkRegistration.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "system/SystemRegistration.h"

int main(int argc, char** argv) {
    vx::markMainThread();
    vx::registerSystemClasses();
    vx::registerNetworkClasses();
    vx::installReplacementViews();

    vx::VXApp app(argc, argv);
    vx::VXApp::setApplicationName(QStringLiteral("Vexilo"));
    vx::VXApp::setApplicationVersion(QStringLiteral(VX_VERSION));

    vx::MainLoopBridge bridge;
    vx::MyAppDelegate delegate;
    const QStringList files = app.arguments().mid(1);
    QTimer::singleShot(0, &delegate, [&delegate, files] {
        vx::guard("applicationDidFinishLaunching", [&] { delegate.applicationDidFinishLaunching(); });
        delegate.mainWindow().show();
        delegate.openFiles(files);
    });
    return app.exec();
}
