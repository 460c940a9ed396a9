#pragma once
// The text view of interface files: its target is kept in the associates table.
#include <QTextEdit>

#include "platform/Object.h"

namespace vx {


class VXTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit VXTextView(QWidget* parent = nullptr) : QTextEdit(parent) {}
    void setTarget(Ref<Object> target);
    Ref<Object> target() const;
};

}  // namespace vx
