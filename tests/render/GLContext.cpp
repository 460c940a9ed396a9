/*
 * Sets up an offscreen GL context with a framebuffer of its own for pixel tests and reads the
 * results back. Construction makes the context current before sizing the framebuffer, and later
 * calls expect it to be current on the calling thread. Reads finish pending drawing first and
 * deliver rows from the bottom up.
 */
#include "render/GLContext.h"

#include <GL/gl.h>
#include <QImage>

#include <cstdlib>
#include <stdexcept>

namespace vx::test {

namespace {
// Before any context exists in the test program.
const bool pinned = [] {
    // The last argument, 0, keeps a value already set in the environment.
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    return true;
}();
}  // namespace

GLContext::GLContext(int width, int height) : context_(std::make_unique<EglContext>()) {
    (void)pinned;
    if (!context_->makeCurrent()) throw std::runtime_error("test GL context could not be made current");
    if (!framebuffer_.resize(width, height)) throw std::runtime_error("test framebuffer incomplete");
    glViewport(0, 0, width, height);
}

GLContext::~GLContext() {
    // The framebuffer's GL objects can be released only while a context is current.
    if (context_->makeCurrent()) framebuffer_.release();
    context_->doneCurrent();
}

void GLContext::makeCurrent() {
    context_->makeCurrent();
    framebuffer_.bind();
}

void GLContext::doneCurrent() { context_->doneCurrent(); }

RGBA GLContext::pixel(int x, int y) {
    glFinish();
    framebuffer_.bind();
    uint8_t p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> GLContext::pixels() {
    glFinish();
    return framebuffer_.readRGBA();
}

std::vector<uint32_t> GLContext::errors() {
    std::vector<uint32_t> out;
    // The limit of 16 ends the loop even if glGetError keeps reporting an error.
    for (GLenum e = glGetError(); e != GL_NO_ERROR && out.size() < 16; e = glGetError()) out.push_back(e);
    return out;
}

bool GLContext::savePNG(const std::string& path) {
    std::vector<uint8_t> bytes = pixels();
    // The image borrows the bytes, which must outlive it; mirrored() then puts the top row first.
    QImage image(bytes.data(), width(), height(), width() * 4, QImage::Format_RGBA8888);
    return image.mirrored().save(QString::fromStdString(path), "PNG");
}

bool near(const RGBA& got, const RGBA& want, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tolerance) return false;
    return true;
}

std::string describe(const RGBA& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}

}  // namespace vx::test
