#pragma once
// The tab view of interface files: its target is kept in the associates table.
#include <QTabWidget>

#include "platform/Object.h"

namespace vx {


class VXTabView : public QTabWidget {
    Q_OBJECT
public:
    explicit VXTabView(QWidget* parent = nullptr) : QTabWidget(parent) {}
    void setTarget(Ref<Object> target);
    Ref<Object> target() const;
};

}  // namespace vx
