/*
 * Creates, fills and deletes texture objects in whichever context is current. A name from generate
 * has no image until upload gives it one. upload saves the GL state it is about to change and puts
 * it back at the end, so it can run in the middle of other drawing.
 */
#include "render/GLTextureBackend.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace vx {

uint32_t GLTextureBackend::generate() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void GLTextureBackend::upload(uint32_t name, const TextureUpload& u) {
    // A target other than the rectangle one is treated as 2D when the old binding is saved.
    const GLenum bindingQuery = u.target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D;
    GLint previous = 0, rowLength = 0, alignment = 4, skipRows = 0, skipPixels = 0;
    glGetIntegerv(bindingQuery, &previous);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);

    glBindTexture(u.target, name);
    glTexParameteri(u.target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(u.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (u.target == GL_TEXTURE_RECTANGLE) {
        glTexParameteri(u.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(u.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(u.rowLength));
    glPixelStorei(GL_UNPACK_ALIGNMENT, static_cast<GLint>(u.alignment));
    // u.pixels points at the first pixel to send; a skip left over from the caller would shift
    // where reading starts.
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const auto w = static_cast<GLsizei>(u.width), h = static_cast<GLsizei>(u.height);
    // Replacing writes into existing storage, so the texture must already have an image of at
    // least w by h; the other branch allocates one with internalFormat.
    if (u.replace)
        glTexSubImage2D(u.target, 0, 0, 0, w, h, u.format, u.type, u.pixels);
    else
        glTexImage2D(u.target, 0, u.internalFormat, w, h, 0, u.format, u.type, u.pixels);

    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
    glBindTexture(u.target, static_cast<GLuint>(previous));
}

void GLTextureBackend::destroy(uint32_t name) {
    const GLuint n = name;
    glDeleteTextures(1, &n);
}

}  // namespace vx
