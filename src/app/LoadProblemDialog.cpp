/*
 * Turns the outcome of a load into a message box: a given reason makes it a failure, otherwise
 * replaced classes make it a warning. The box is shown without blocking and deletes itself when
 * closed, so a caller must not use the returned pointer after that.
 */
#include "app/LoadProblemDialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace vx {

QMessageBox* LoadProblemDialog::show(const LoadProblem& problem) {
    const bool failed = !problem.reason.isEmpty();
    // A widget cannot be made without a QApplication, so a plain QCoreApplication, or none at all,
    // gives no box.
    if ((!failed && problem.replacedClasses.isEmpty()) || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    const QString name = QFileInfo(problem.path).fileName();
    auto* box = new QMessageBox(failed ? QMessageBox::Critical : QMessageBox::Warning,
                                failed ? QStringLiteral("Document not opened") : QStringLiteral("Document opened with placeholders"),
                                failed ? QStringLiteral("The document \u201c%1\u201d could not be opened.").arg(name)
                                       : QStringLiteral("The document \u201c%1\u201d uses classes this system lacks.").arg(name),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("loadProblem"));
    QString info = failed ? problem.reason : QStringLiteral("Replaced by placeholders: %1. Their nodes do not run, and "
                                                            "saving the document would lose their data.")
                                                 .arg(problem.replacedClasses.join(QStringLiteral(", ")));
    // The heading has only the file name; the full path tells apart files of the same name.
    info += QStringLiteral("\n\n%1").arg(problem.path);
    box->setInformativeText(info);
    // Detailed text adds a button that unfolds it, so it is set only when something was logged.
    if (!problem.log.isEmpty()) box->setDetailedText(problem.log.join(QLatin1Char('\n')));
    box->setModal(false);
    box->show();
    return box;
}

}  // namespace vx
