/*
 * Keeps one process-wide codec pointer, atomic so that threads may set and read it concurrently.
 */
#include "geometry/ImageCodec.h"

#include <atomic>

namespace vx {

namespace {
std::atomic<const ImageCodec*> registered{nullptr};
}

const ImageCodec* ImageCodec::shared() { return registered.load(); }
void ImageCodec::setShared(const ImageCodec* codec) { registered.store(codec); }

}  // namespace vx
