#pragma once
// The player's Window menu and the inspectors it opens: Window > Inspector shows the front
// document (the last one opened that is still open) in a DocumentInspector; a document that opens
// no window of its own gets one by itself once it has loaded, so the user is not left in front of
// an empty window. The scene windows of the other open documents are not its own.
#include <QObject>
#include <QPointer>
#include <vector>

class QAction;
class QMenu;

namespace vx {

class DocumentInspector;
class PlayerWindow;
class VXDocController;
class VXDocument;

class InspectorMenu : public QObject {
    Q_OBJECT
public:
    InspectorMenu(PlayerWindow& window, VXDocController& controller);

    QMenu* windowMenu() const { return menu_; }
    QAction* inspectorAction() const { return inspect_; }
    // Shows (or brings forward) the inspector of the document; none for a closed one.
    DocumentInspector* inspect(VXDocument* doc);
    DocumentInspector* inspectorOf(const VXDocument* doc) const;

private:
    void opened(VXDocument* doc);
    void closed(VXDocument* doc);

    PlayerWindow& window_;
    VXDocController& controller_;
    QMenu* menu_;
    QAction* inspect_;
    std::vector<QPointer<DocumentInspector>> inspectors_;
};

}  // namespace vx
