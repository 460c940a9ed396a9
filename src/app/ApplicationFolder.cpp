/*
 * Finds the folder of the running executable and builds resource paths below it.
 */
#include "app/ApplicationFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vx {

ApplicationFolder ApplicationFolder::ofExecutable() {
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // Without a QCoreApplication the folder comes from the process's own link, resolved to the
    // real file.
    if (dir.isEmpty()) dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return ApplicationFolder(QDir::cleanPath(dir));
}

QString ApplicationFolder::resourcePath(const QString& name, const QString& type) const {
    QString file = name;
    // "Sample Pic" with type "png" gives "Sample Pic.png"; an empty type adds no dot.
    if (!type.isEmpty()) file += QLatin1Char('.') + type;
    return resourceFolder() + QLatin1Char('/') + file;
}

}  // namespace vx
