#pragma once
// The table of replacement widget classes: for a class name met in an interface file (a Qt class
// such as "QTextEdit", or a promoted class such as "VXMovieView"), the function that makes the
// system's own widget. The interface layer's loader asks it first and falls back to Qt's own
// class when it answers none. Layers register their own views (the OpenGL view, the movie view)
// as they land; a later registration of a name replaces the earlier one.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace vx {

class ViewFactory {
public:
    using Creator = std::function<QWidget*(QWidget* parent)>;

    static void registerClass(const QString& className, Creator creator);
    // A new widget of the class registered under className, or none. Main thread.
    static QWidget* create(const QString& className, QWidget* parent = nullptr);
    static bool has(const QString& className);
    // In the order first registered.
    static QStringList classNames();
};

}  // namespace vx
