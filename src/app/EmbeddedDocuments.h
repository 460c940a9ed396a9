#pragma once
// The documents embedded in the application folder: every file with the extension "cft" under
// the embedded-documents folder, sub-folders included, in a walk that visits the entries of each
// folder sorted by name (byte order), so that the order does not depend on the file system.
#include <QString>
#include <QStringList>

namespace vx {

// Full paths, folder + "/" + entry; none when the folder does not exist or is not a folder.
// Links to folders are not followed (a link can make the walk loop).
QStringList findEmbeddedDocuments(const QString& folder);

// The title of a document in the launch menu: the file name up to its first "."
// ("Doc#0.cft" gives "Doc#0", "a.b.cft" gives "a").
QString launchTitle(const QString& path);

}  // namespace vx
