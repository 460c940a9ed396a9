/*
 * Collects the paths of embedded documents by a recursive, sorted walk, and derives menu titles
 * from file names.
 */
#include "app/EmbeddedDocuments.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace vx {
namespace {

constexpr int kMaxDepth = 32;

void walk(const QString& folder, int depth, QStringList& out) {
    // The top folder has depth 0, so folders up to 32 levels below it are read and deeper ones are
    // silently left out.
    if (depth > kMaxDepth) return;
    QDir dir(folder);
    // Sorted by the bytes of the name, files and folders together.
    QFileInfoList sorted =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(sorted.begin(), sorted.end(), [](const QFileInfo& a, const QFileInfo& b) {
        // Comparing UTF-8 bytes keeps the order independent of the locale; "B" comes before "a".
        return a.fileName().toUtf8() < b.fileName().toUtf8();
    });
    for (const QFileInfo& entry : sorted) {
        // Only links to folders are skipped; a link to a file still passes the isFile test below.
        if (entry.isSymLink() && entry.isDir()) continue;
        if (entry.isDir()) {
            walk(entry.filePath(), depth + 1, out);
        } else if (entry.suffix() == QStringLiteral("cft") && entry.isFile()) {
            out.append(folder + QLatin1Char('/') + entry.fileName());
        }
    }
}

}  // namespace

QStringList findEmbeddedDocuments(const QString& folder) {
    QStringList out;
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir()) return out;
    walk(QDir::cleanPath(folder), 0, out);
    return out;
}

QString launchTitle(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Cuts at the first dot, while the walk's suffix test looks after the last one.
    return name.section(QLatin1Char('.'), 0, 0);
}

}  // namespace vx
