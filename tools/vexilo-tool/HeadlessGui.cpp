#include "HeadlessGui.h"

#include <QGuiApplication>

#include <cstdio>

namespace vxtool {

std::unique_ptr<QGuiApplication> makeHeadlessGuiApplication() {
    if (QCoreApplication::instance()) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps references to both for the application's life.
    static int argc = 1;
    static char name[] = "vexilo-tool";
    static char* argv[] = {name, nullptr};
    // The platform's start-up remarks (no runtime folder, no session) are no concern of the tool's
    // output, which scripts read; the document's own log is not written through Qt.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return app;
}

}  // namespace vxtool
