#pragma once
// The drawing context current on this thread, as the nodes that draw themselves see it: the
// fixed-function calls they make (attribute and matrix pushes, colours, materials, textures,
// primitives, picking names), the renderer state of the context and the view it draws for. The
// render layer implements it with OpenGL and makes its contexts current here; engine layers draw
// through it and never call OpenGL themselves.
//
// Every call must come from the thread the context is current on, inside the view's drawing lock
// (DrawingView). With no current context (drawing outside a frame) nodes draw nothing.
//
// The enumerations are OpenGL's own numbers, so that implementations pass them straight through.
#include <cstdint>

namespace vx {

class DrawingView;
class Object;
class VXRendererStack;

namespace gl {
// Primitives.
inline constexpr uint32_t kPoints = 0x0000;
inline constexpr uint32_t kLines = 0x0001;
inline constexpr uint32_t kLineLoop = 0x0002;
inline constexpr uint32_t kLineStrip = 0x0003;
inline constexpr uint32_t kTriangles = 0x0004;
inline constexpr uint32_t kTriangleStrip = 0x0005;
inline constexpr uint32_t kTriangleFan = 0x0006;
inline constexpr uint32_t kQuads = 0x0007;
inline constexpr uint32_t kPolygon = 0x0009;
// Attribute groups.
inline constexpr uint32_t kCurrentBit = 0x0001;
inline constexpr uint32_t kPointBit = 0x0002;
inline constexpr uint32_t kLineBit = 0x0004;
inline constexpr uint32_t kLightingBit = 0x0040;
inline constexpr uint32_t kEnableBit = 0x2000;
inline constexpr uint32_t kTextureBit = 0x40000;
// Matrix modes.
inline constexpr uint32_t kModelView = 0x1700;
inline constexpr uint32_t kProjection = 0x1701;
inline constexpr uint32_t kTexture = 0x1702;
// Capabilities.
inline constexpr uint32_t kLighting = 0x0B50;
inline constexpr uint32_t kTexture2D = 0x0DE1;        // 3553
inline constexpr uint32_t kTextureRectangle = 0x84F5; // 34037
inline constexpr uint32_t kBlend = 0x0BE2;
inline constexpr uint32_t kDepthTest = 0x0B71;
inline constexpr uint32_t kLineStipple = 0x0B24;
// Materials.
inline constexpr uint32_t kFront = 0x0404;
inline constexpr uint32_t kBack = 0x0405;
inline constexpr uint32_t kFrontAndBack = 0x0408;
inline constexpr uint32_t kAmbient = 0x1200;
inline constexpr uint32_t kDiffuse = 0x1201;
inline constexpr uint32_t kSpecular = 0x1202;
inline constexpr uint32_t kEmission = 0x1600;
inline constexpr uint32_t kShininess = 0x1601;
inline constexpr uint32_t kAmbientAndDiffuse = 0x1602;
// Texture parameters.
inline constexpr uint32_t kTextureWrapS = 0x2802;
inline constexpr uint32_t kTextureWrapT = 0x2803;
inline constexpr uint32_t kClamp = 0x2900;            // 10496
inline constexpr uint32_t kRepeat = 0x2901;           // 10497
inline constexpr uint32_t kTextureBinding2D = 0x8069; // 32873
}  // namespace gl

class DrawingContext {
public:
    virtual ~DrawingContext() = default;

    // The context current on the calling thread, or none.
    static DrawingContext* current() noexcept;
    // Makes `context` (or none) the calling thread's current drawing context. The render layer
    // calls it when it makes a GL context current and when it releases it.
    static void setCurrent(DrawingContext* context) noexcept;

    // The renderer state of this context.
    virtual VXRendererStack& state() = 0;
    // The view this context draws for (none for a bare context).
    virtual DrawingView* knowledgeableView() const = 0;

    // Attribute groups (masks of gl::k...Bit) and matrices.
    virtual void pushAttributes(uint32_t mask) = 0;
    virtual void popAttributes() = 0;
    virtual void matrixMode(uint32_t mode) = 0;
    virtual void pushMatrix() = 0;
    virtual void popMatrix() = 0;
    virtual void loadIdentity() = 0;
    // Column-major 4 × 4, as OpenGL reads them.
    virtual void multMatrix(const double* m) = 0;
    virtual void loadMatrix(const double* m) = 0;

    // State.
    virtual void enable(uint32_t capability) = 0;
    virtual void disable(uint32_t capability) = 0;
    virtual void lineWidth(float width) = 0;
    virtual void pointSize(float size) = 0;
    virtual void color(float r, float g, float b, float a) = 0;
    virtual void material(uint32_t face, uint32_t name, const float* rgba) = 0;
    virtual void material(uint32_t face, uint32_t name, float value) = 0;

    // Textures.
    virtual void bindTexture(uint32_t target, uint32_t name) = 0;
    virtual void texParameter(uint32_t target, uint32_t name, int32_t value) = 0;
    // The texture bound on the 2-D target (the query 32873).
    virtual uint32_t boundTexture2D() = 0;
    // The image class's texture metrics for a bitmap (Object of the image layer, or none): the
    // renderer state's texture size, extents and rectangle flag of the top record.
    virtual void setTextureMetricsForBitmap(Object* bitmap) = 0;

    // Primitives.
    virtual void begin(uint32_t primitive) = 0;
    virtual void end() = 0;
    virtual void vertex(float x, float y, float z) = 0;
    virtual void texCoord(float s, float t) = 0;
    virtual void normal(float x, float y, float z) = 0;

    // Picking names and the feedback stream.
    virtual void pushName(uint32_t name) = 0;
    virtual void loadName(uint32_t name) = 0;
    virtual void popName() = 0;
    virtual void passThrough(float token) = 0;
};

}  // namespace vx
