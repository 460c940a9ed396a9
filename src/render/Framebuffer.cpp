// Keeps a framebuffer object with one colour and one depth renderbuffer, and copies its pixels
// back to memory. A zero fbo_ means that no GL objects exist, which is the state before the first
// resize and after release. resize and readRGBA leave the framebuffer bound, so a caller drawing
// elsewhere must bind its own again. The macro has to come before the GL headers, which declare
// the framebuffer functions only when it is set.
#define GL_GLEXT_PROTOTYPES 1
#include "render/Framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

namespace vx {

Framebuffer::~Framebuffer() {
    // The GL objects die with their share group when no context is current here.
}

bool Framebuffer::resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The names are made once; later calls give the same names new storage, which discards the old
    // pixels.
    if (fbo_ == 0) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &colour_);
        glGenRenderbuffers(1, &depth_);
    }
    width_ = width;
    height_ = height;
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void Framebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void Framebuffer::release() {
    if (fbo_ == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteRenderbuffers(1, &depth_);
    // Zero names let a later resize start afresh. The size is kept, so readRGBA then returns a
    // zero-filled image of the old size.
    fbo_ = colour_ = depth_ = 0;
}

std::vector<uint8_t> Framebuffer::readRGBA() const {
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * height_ * 4);
    if (fbo_ == 0) return pixels;
    bind();
    GLint alignment = 4, rowLength = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    // The vector holds tightly packed rows, so the caller's pack settings must not apply: with an
    // alignment of 8, a row 3 pixels wide would take 16 bytes instead of 12 and the read would run
    // past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    return pixels;
}

}  // namespace vx
