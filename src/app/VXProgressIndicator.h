#pragma once
// The progress indicator of interface files: its target is kept in the associates table.
#include <QProgressBar>

#include "platform/Object.h"

namespace vx {


class VXProgressIndicator : public QProgressBar {
    Q_OBJECT
public:
    explicit VXProgressIndicator(QWidget* parent = nullptr) : QProgressBar(parent) {}
    void setTarget(Ref<Object> target);
    Ref<Object> target() const;
};

}  // namespace vx
