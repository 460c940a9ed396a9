// The player: marks the main thread, enters the classes and the replacement views, makes the
// application, its document controller and its delegate, and runs the event loop. Every event
// handler runs inside the application's guard (VXApp::notify): a failing action is logged and
// abandoned, and the program goes on. Arguments left after Qt's own are documents to open.
// --help and --version answer without a display; with no display at all it says so and stops.
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "app/MainLoopBridge.h"
#include "app/MyAppDelegate.h"
#include "app/PlayerLog.h"
#include "app/PlayerWindow.h"
#include "app/ReplacementViews.h"
#include "app/VXApp.h"
#include "network/NetworkRegistration.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "system/SystemRegistration.h"

namespace {

const char kUsage[] =
    "usage: vexilo [Qt options] [FILES...]\n"
    "\n"
    "Starts the documents embedded beside the executable (Resources/VXItems) and opens FILES:\n"
    "\".cft\" files in the compact format, \".json\" descriptions (built in memory), any other name\n"
    "in the full format. Window > Inspector (Ctrl+I) shows the named nodes of the front document;\n"
    "a scene window's View menu (Ctrl+Shift+F) puts its scene full screen, Escape brings it back.\n"
    "\n"
    "  --help      show this text\n"
    "  --verbose   also log the routine lines (the update threads' ends, each computation of an\n"
    "              Explicit container)\n"
    "  --version   show the player's version\n"
    "\n"
    "Without a display, vexilo-tool runs documents (vexilo-tool run) and draws their scenes into\n"
    "PNG files (vexilo-tool render).\n";

bool hasArgument(int argc, char** argv, std::initializer_list<std::string_view> names) {
    for (int i = 1; i < argc; ++i)
        for (std::string_view name : names)
            if (argv[i] == name) return true;
    return false;
}

// Whether Qt has a display to connect to; without one it aborts with a message about plugins.
bool displayReachable(int argc, char** argv) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(variable); value && *value) return true;
    return hasArgument(argc, argv, {"-platform", "--platform"});
}

}  // namespace

int main(int argc, char** argv) {
    if (hasArgument(argc, argv, {"--help", "-h"})) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (hasArgument(argc, argv, {"--version"})) {
        std::printf("vexilo %s\n", VX_VERSION);
        return 0;
    }
    if (!displayReachable(argc, argv)) {
        std::fputs("vexilo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set). Start it in a desktop\n"
                   "session or under Xvfb (scripts/with-xvfb.sh build/src/app/vexilo FILE), or run the\n"
                   "document without a display: vexilo-tool run FILE, vexilo-tool render FILE --out DIR.\n",
                   stderr);
        return 1;
    }
    vx::PlayerLog::install(hasArgument(argc, argv, {"--verbose"}));
    vx::markMainThread();
    vx::registerSystemClasses();
    vx::registerNetworkClasses();
    vx::installReplacementViews();

    vx::VXApp app(argc, argv);
    vx::VXApp::setApplicationName(QStringLiteral("Vexilo"));
    vx::VXApp::setApplicationVersion(QStringLiteral(VX_VERSION));

    vx::MainLoopBridge bridge;
    vx::MyAppDelegate delegate;
    QStringList files = app.arguments().mid(1);
    files.removeAll(QStringLiteral("--verbose"));
    QTimer::singleShot(0, &delegate, [&delegate, files] {
        vx::guard("applicationDidFinishLaunching", [&] { delegate.applicationDidFinishLaunching(); });
        delegate.mainWindow().show();
        delegate.openFiles(files);
    });
    return app.exec();
}
