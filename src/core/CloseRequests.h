#pragma once
// The request that the application close a document, posted from the update thread by an
// operation of the document and served on the main thread by the player. This layer knows only
// the port: the player registers the poster at start-up; without one (tools, tests of the
// engine) a request is counted and dropped.
#include <cstdint>
#include <functional>

namespace vx {

class VXDocument;

using CloseRequestPoster = std::function<void(const VXDocument& doc)>;

// Call before documents run (the poster is read from any thread).
void setCloseRequestPoster(CloseRequestPoster poster);
void postCloseRequest(const VXDocument& doc);
// Requests posted since the process started, served or not.
uint64_t closeRequestsPosted();

}  // namespace vx
