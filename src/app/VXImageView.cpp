/*
 * Enter and move events put the same two questions, whether the target is a control node and
 * whether the drag offers a copy of local files, and go to QLabel when either fails. The drop asks
 * again for itself, then takes its files one by one, so a file that cannot be used costs only its
 * own turn.
 */
#include "app/VXImageView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

#include "render/ViewTargets.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/BinarySemaphore.h"

namespace vx {
namespace {

bool hasFileNames(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    // One local file among web links is enough; dropEvent passes over the links later.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

// The drag is answered with a copy when the source allows one and it carries file names.
bool acceptsDrag(QDropEvent* event) {
    // A refusal leaves the event unchanged for the caller to hand to QLabel.
    if (!(event->possibleActions() & Qt::CopyAction) || !hasFileNames(event->mimeData())) return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

VXImageView::VXImageView(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
}

void VXImageView::setTarget(Ref<Object> target) { setViewTarget(this, std::move(target)); }

Ref<Object> VXImageView::target() const { return viewTarget(this); }

void VXImageView::setImage(const QImage& image) {
    image_ = image;
    setPixmap(QPixmap::fromImage(image));
}

QImage VXImageView::readImageFile(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return {};
    return reader.read();
}

bool VXImageView::takesDrops() const {
    const Ref<Object> t = target();
    return isControlNode(t.get());
}

void VXImageView::dragEnterEvent(QDragEnterEvent* event) {
    if (takesDrops() && acceptsDrag(event)) return;
    QLabel::dragEnterEvent(event);
}

void VXImageView::dragMoveEvent(QDragMoveEvent* event) {
    if (takesDrops() && acceptsDrag(event)) return;
    QLabel::dragMoveEvent(event);
}

void VXImageView::dropEvent(QDropEvent* event) {
    // Read once and held, so the whole drop goes to the same target even if an action changes the
    // view's target midway.
    const Ref<Object> t = target();
    if (!isControlNode(t.get()) || !hasFileNames(event->mimeData())) {
        QLabel::dropEvent(event);
        return;
    }
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        const QImage image = readImageFile(url.toLocalFile());
        if (image.isNull()) continue;
        VXDocument* doc = documentOfTarget(t.get());
        // A refused lock skips this image and goes on to the next file. The lock covers setImage
        // alone and is given back before the action is sent.
        if (doc && !doc->engine().acquireUpdateLock()) continue;
        setImage(image);
        if (doc) doc->updateLock().release();
        sendMyAction(*t, nullptr);
    }
    // The drop succeeds whatever it held; the framework's own conclusion is skipped.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace vx
