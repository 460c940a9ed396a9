#pragma once
// The movie view of interface files. Its target is kept in the associates table; setting a movie
// tells the target (unless an update is running, which is when the update itself set it); the
// movie is drawn in the centred rectangle of its own aspect ratio; a drag entering the view is
// answered with a copy.
//
// The movie is a value of the media layer, which draws its frames into movieRect(); the view
// knows its natural size only.
#include <QRectF>
#include <QSize>
#include <QWidget>

#include "platform/Object.h"

namespace vx {


class VXMovieView : public QWidget {
    Q_OBJECT
public:
    // Height of the controller bar, which the framework counts in the natural size of a movie.
    static constexpr int kControllerHeight = 16;

    explicit VXMovieView(QWidget* parent = nullptr);

    void setTarget(Ref<Object> target);
    Ref<Object> target() const;

    // Sets the movie, then sends the target its action when the target's document is not in an
    // update (the lock is only tried, never waited for). naturalSize: the movie's frame size.
    void setMovie(Ref<Object> movie, QSize naturalSize);
    Ref<Object> movie() const { return movie_; }
    QSize naturalMovieSize() const { return naturalSize_; }

    void setControllerVisible(bool visible);
    bool isControllerVisible() const noexcept { return controllerVisible_; }

    // The framework's movie rectangle: the bounds less the controller bar when it is shown.
    QRectF frameworkMovieRect() const;
    // movieRect: where the movie is drawn.
    QRectF movieRect() const;
    // The rectangle of aspect w/h inside available: full width and centred vertically when the
    // movie is relatively wider, else full height and centred horizontally.
    static QRectF fitted(QSizeF natural, QRectF available);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;

private:
    Ref<Object> movie_;
    QSize naturalSize_;
    bool controllerVisible_ = true;
};

}  // namespace vx
