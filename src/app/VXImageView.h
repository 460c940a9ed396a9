#pragma once
// The image view of interface files. When its target is a control node it takes image files
// dropped from the desktop: each image file of the drop, in order, is loaded, set into the view
// under the target document's updateLock, and the target is sent its action. Otherwise it behaves
// as a plain label.
#include <QImage>
#include <QLabel>

#include "platform/Object.h"

namespace vx {


class VXImageView : public QLabel {
    Q_OBJECT
public:
    explicit VXImageView(QWidget* parent = nullptr);

    void setTarget(Ref<Object> target);
    Ref<Object> target() const;

    void setImage(const QImage& image);
    QImage image() const { return image_; }

    // Whether the file holds an image Qt reads (decided by its content, not its name), and the
    // image itself (null when not), within the reader's allocation limit.
    static QImage readImageFile(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool takesDrops() const;
    QImage image_;
};

}  // namespace vx
