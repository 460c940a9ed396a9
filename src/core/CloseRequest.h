#pragma once
// The request to close a document, as any layer makes it (a list operation that ends its
// document, a shell command): posted to the application from any thread and served later on the
// main thread. The application installs the poster; without one (tools, tests) nothing happens.
#include <functional>

namespace vx {

class VXDocument;

using CloseRequestPoster = std::function<void(const VXDocument* document)>;

// Installs the poster (an empty one removes it).
void setCloseRequestPoster(CloseRequestPoster poster);
// Posts the request to close document; never waits. False when no poster is installed.
bool postCloseRequest(const VXDocument* document);

}  // namespace vx
