#pragma once
// Enters the system's views in the view factory, in this order, each under the Qt class it
// replaces and under its own name (for promoted widgets):
//   VXMovieView (no Qt class), VXTextView (QTextEdit), VXProgressIndicator (QProgressBar),
//   VXImageView (QLabel), VXTabView (QTabWidget), GLViewWidget (QOpenGLWidget, MyOpenGLView).
// The application (VXApp) and the document controller (VXDocController) are the other two
// replacements; main makes them. Idempotent.
namespace vx {

void installReplacementViews();

}  // namespace vx
