/*
 * Fills the view factory with creators, so that a class name asked for later yields one of the
 * player's own widgets.
 */
#include "app/ReplacementViews.h"

#include "app/VXImageView.h"
#include "app/VXMovieView.h"
#include "app/VXProgressIndicator.h"
#include "app/VXTabView.h"
#include "app/VXTextView.h"
#include "render/GLViewWidget.h"
#include "render/ViewFactory.h"

namespace vx {
namespace {

template <class View>
void enter(std::initializer_list<const char*> names) {
    // One View type serves all its names; a widget made with a parent is owned by that parent.
    for (const char* name : names)
        ViewFactory::registerClass(QString::fromLatin1(name), [](QWidget* parent) -> QWidget* { return new View(parent); });
}

}  // namespace

void installReplacementViews() {
    // A function-local static is initialised once, even under concurrent first calls, so later
    // calls register nothing.
    static const bool done = [] {
        enter<VXMovieView>({"VXMovieView"});
        enter<VXTextView>({"QTextEdit", "VXTextView"});
        enter<VXProgressIndicator>({"QProgressBar", "VXProgressIndicator"});
        enter<VXImageView>({"QLabel", "VXImageView"});
        enter<VXTabView>({"QTabWidget", "VXTabView"});
        // The OpenGL view of the renderer, presenting the frames of its VXOpenGLView.
        GLViewWidget::registerViewClasses();
        return true;
    }();
    (void)done;
}

}  // namespace vx
