#pragma once
// A GUI application on the offscreen platform for the commands that run documents: laying out
// text (glyph outlines) needs Qt's font database, which only a GUI application has, and the tool
// has no display. Scenes draw through contexts of their own, not through the platform.
#include <memory>

class QGuiApplication;

namespace vxtool {

// None when the process already has a Qt application.
std::unique_ptr<QGuiApplication> makeHeadlessGuiApplication();

}  // namespace vxtool
