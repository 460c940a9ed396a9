#pragma once
// Scope guards for the pushes drawing code makes on a drawing context, so that an exception or
// an early return inside a subtree leaves the context's stacks as it found them.
#include <cstdint>

#include "core/DrawingContext.h"

namespace vx {

// glPushAttrib / glPopAttrib.
class AttributePush {
public:
    AttributePush(DrawingContext& gl, uint32_t mask) : gl_(gl) { gl_.pushAttributes(mask); }
    ~AttributePush() { gl_.popAttributes(); }
    AttributePush(const AttributePush&) = delete;
    AttributePush& operator=(const AttributePush&) = delete;

private:
    DrawingContext& gl_;
};

// A matrix pushed in `mode`, popped in that mode on exit (the mode is left as `mode`).
class MatrixPush {
public:
    MatrixPush(DrawingContext& gl, uint32_t mode) : gl_(gl), mode_(mode) {
        gl_.matrixMode(mode_);
        gl_.pushMatrix();
    }
    ~MatrixPush() {
        gl_.matrixMode(mode_);
        gl_.popMatrix();
    }
    MatrixPush(const MatrixPush&) = delete;
    MatrixPush& operator=(const MatrixPush&) = delete;

private:
    DrawingContext& gl_;
    uint32_t mode_;
};

// A picking name pushed on the name stack, popped on exit.
class NamePush {
public:
    NamePush(DrawingContext& gl, uint32_t name) : gl_(gl) { gl_.pushName(name); }
    ~NamePush() { gl_.popName(); }
    NamePush(const NamePush&) = delete;
    NamePush& operator=(const NamePush&) = delete;

private:
    DrawingContext& gl_;
};

// A primitive begun, ended on exit.
class Primitive {
public:
    Primitive(DrawingContext& gl, uint32_t primitive) : gl_(gl) { gl_.begin(primitive); }
    ~Primitive() { gl_.end(); }
    Primitive(const Primitive&) = delete;
    Primitive& operator=(const Primitive&) = delete;

private:
    DrawingContext& gl_;
};

}  // namespace vx
