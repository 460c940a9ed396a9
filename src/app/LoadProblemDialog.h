#pragma once
// What the player shows when a document fails to load, or loads with classes this system lacks
// (read as placeholders, whose nodes' data a save would lose): a window naming the file and the
// reason, with the document's log in its details. Not modal: the player goes on with its other
// documents. Shown only in a widgets application.
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

class QMessageBox;

namespace vx {

struct LoadProblem {
    QString path;
    QString reason;               // empty: it loaded
    QStringList replacedClasses;  // "Archived -> Placeholder"
    QStringList log;              // what was logged while it loaded
};

class LoadProblemDialog {
public:
    // The window shown for the problem (owned by Qt: it deletes itself when closed); none when
    // there is nothing to say or no widgets application runs.
    static QMessageBox* show(const LoadProblem& problem);
};

}  // namespace vx
