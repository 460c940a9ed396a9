// The pixel-test fixture itself: a compatibility context (fixed-function drawing shows), sharing
// objects between contexts, and a context handed from one thread to another.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "render/GLContext.h"

namespace vx::test {

TEST(GLContext, IsACompatibilityContextThatDrawsFixedFunctionPrimitives) {
    GLContext gl(64, 32);
    const std::string version = EglContext::versionString();
    EXPECT_FALSE(version.empty());
    GLint profile = 0;
    glGetIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &profile);
    // Bit 1 of the profile mask marks a core profile, in which glBegin and the matrix stack used
    // below do not exist.
    EXPECT_EQ(profile & 1, 0) << "core profile: " << version;

    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel, so the quad ends at x = 32: pixel 10 is red and pixel 50 keeps
    // the blue background.
    glOrtho(0, 64, 0, 32, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);  // the left half
    glVertex2f(0, 0);
    glVertex2f(32, 0);
    glVertex2f(32, 32);
    glVertex2f(0, 32);
    glEnd();
    EXPECT_TRUE(near(gl.pixel(10, 16), {255, 0, 0, 255}, 0)) << describe(gl.pixel(10, 16));
    EXPECT_TRUE(near(gl.pixel(50, 16), {0, 0, 255, 255}, 0)) << describe(gl.pixel(50, 16));
    EXPECT_TRUE(GLContext::errors().empty());
}

TEST(GLContext, ContextsShareTexturesAndMoveBetweenThreads) {
    GLuint texture = 0;
    const uint8_t green[4] = {0, 255, 0, 255};
    {
        GLContext a(4, 4);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
        // The upload has to be complete before another context uses the texture.
        glFinish();
        a.doneCurrent();
        GLContext b(4, 4);
        // A context can be current on one thread at a time, so b is released here before the other
        // thread takes it.
        b.doneCurrent();
        RGBA seen{};
        std::thread other([&] {
            b.makeCurrent();
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0); glVertex2f(-1, -1);
            glTexCoord2f(1, 0); glVertex2f(1, -1);
            glTexCoord2f(1, 1); glVertex2f(1, 1);
            glTexCoord2f(0, 1); glVertex2f(-1, 1);
            glEnd();
            // The pixel is read on the thread where b is current; join() below makes seen readable
            // here.
            seen = b.pixel(2, 2);
            glDeleteTextures(1, &texture);
            b.doneCurrent();
        });
        other.join();
        EXPECT_TRUE(near(seen, {0, 255, 0, 255}, 0)) << describe(seen);
        // Both contexts must be able to return to this thread after b was used elsewhere and
        // released.
        b.makeCurrent();
        a.makeCurrent();
    }
}

}  // namespace vx::test
