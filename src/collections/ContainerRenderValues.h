#pragma once
// What drawing a container hands to the renderer, computed from the container alone: the values
// its attribute set gives (line width, point size, colour, material, the renderer-state flags and
// parameters of the subtree), which members are drawn under which picking names in a view, and
// the texture target and wrap mode.
//
// The OpenGL calls that apply these values (matrix and attribute pushes, the renderer-state
// record, texture binding, picking names) belong to the render layer: nothing here draws.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "collections/ColorData.h"

namespace vx {

class Container;
class Data;
class Quelcom;

// One byte flag or 32-bit parameter of the renderer-state record, by its offset.
struct RendererStateWrite {
    uint8_t offset = 0;
    bool parameter = false;
    float value = 0.0f;
};

struct MaterialValues {
    std::optional<DeviceColor> ambient;
    std::optional<DeviceColor> diffuse;
    std::optional<DeviceColor> specular;
    std::optional<DeviceColor> emission;
    std::optional<float> shininess;
};

struct ContainerRenderValues {
    // Bits of drawBegin's answer (drawEnd: pops what they name).
    static constexpr uint32_t kTransformPushed = 1;
    static constexpr uint32_t kAttributesPushed = 2;
    // The OpenGL attribute groups pushed with an attribute set: current, line and lighting.
    static constexpr uint32_t kAttributeGroups = 69;
    // Renderer-state offsets written from attributes.
    static constexpr uint8_t kGalleryFlag = 0;
    static constexpr uint8_t kSymbolFlag = 1;
    static constexpr uint8_t kAnchorFlag = 2;
    static constexpr uint8_t kTexScaleModeFlag = 3;
    static constexpr uint8_t kFrameScaleParameter = 4;
    static constexpr uint8_t kFlipXParameter = 24;
    static constexpr uint8_t kFlipYParameter = 28;
    static constexpr uint8_t kRectangleTextureFlag = 32;
    static constexpr uint8_t kTexLinesFlag = 33;
    // Texture targets and wrap modes.
    static constexpr uint32_t kTexture2D = 3553;
    static constexpr uint32_t kTextureRectangle = 34037;
    static constexpr uint32_t kClamp = 10496;
    static constexpr uint32_t kRepeat = 10497;

    uint32_t drawFlags = 0;
    std::optional<float> lineWidth;
    std::optional<float> pointSize;
    // In the order of the attribute table; a later write to an offset wins.
    std::vector<RendererStateWrite> stateWrites;
    std::optional<DeviceColor> color;
    // For front and back faces.
    std::optional<MaterialValues> material;
    // Diffuse material (1, 1, 1, a) of front and back, applied after the material.
    std::optional<float> alphaBlending;
    // A float under "DON'T DRAW" (honoured in scene views) and under "CLAMP TEXTURE".
    bool dontDraw = false;
    bool clampTexture = false;

    // The last value written to a flag or a parameter, if any.
    std::optional<float> flag(uint8_t offset) const;
    std::optional<float> parameter(uint8_t offset) const;

    // The target a texture binds to, given the renderer state's rectangle-texture flag.
    static uint32_t textureTarget(bool rectangleTexture) { return rectangleTexture ? kTextureRectangle : kTexture2D; }
    // Clamp with "CLAMP TEXTURE" or a rectangle texture, else repeat.
    uint32_t wrapMode(bool rectangleTexture) const { return clampTexture || rectangleTexture ? kClamp : kRepeat; }
};

// drawBegin: the values of a container's transform and attribute set (none: no attributes).
ContainerRenderValues renderValuesFor(bool hasTransform, const Data* attributes);

// What a view tells the drawing of a container.
struct DrawViewFacts {
    bool sceneView = false;
    // The view's only folder and the node it alone draws there (none: the whole tree).
    const Quelcom* onlyFolder = nullptr;
    const Quelcom* onlyDraw = nullptr;
    // Whether the view draws a member whose drawingInhibitor is set (none: it draws none of them).
    std::function<bool(const Quelcom*)> allowsDrawingOf;
};

struct MemberDraw {
    Quelcom* member = nullptr;
    uint32_t pickingName = 0;
};

struct ContainerDrawPlan {
    // "Hidden" containers, and in scene views those with "DON'T DRAW", draw nothing.
    bool drawsNothing = false;
    std::vector<MemberDraw> members;
    // After the only drawn node, a pass-through token with the bound 2D texture follows.
    bool passThroughAfterOnlyDraw = false;
};

// The members a view draws for the container, in order, with their indices as picking names.
ContainerDrawPlan planDrawing(const Container& container, const DrawViewFacts& view);

}  // namespace vx
