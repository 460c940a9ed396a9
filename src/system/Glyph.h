#pragma once
// Text turned into geometry: the text of the "Attributes" dictionary is laid out with its font at
// 72 units to the em, and each glyph's outline becomes closed contours of points (every cubic
// curve sampled at seven points), placed at the "Reference" point and scaled to "SIZE" units to
// the em. The result container holds the contours, or one container of contours per glyph with
// "DON'T FLATTEN". Each contour's "GLYPH" entry is the index of its glyph in the laid-out text.
//
// status 1 without "Attributes", 256 "Attributes" not a dictionary value, 512 "Reference" not a
// vector. A run answers 1 without a text, with a font that is not installed, outside a process
// with a text system (no QGuiApplication), with a size that is not finite, or when no glyph has
// an outline.
#include <cstdint>
#include <memory>
#include <string>

#include "core/Operation.h"

namespace vx {

class Container;
class Contour;

class Glyph : public Operation {
    VX_OBJECT(Glyph)
public:
    Glyph();
    ~Glyph() override;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    void updateDefinition() override;
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
    uint32_t maxExtensionCount() const override { return contours_; }
    Ref<Dictionary> templateDictionary() const override;

    uint32_t contours() const noexcept { return contours_; }
    bool flatten() const noexcept { return flatten_; }

    // The operation's part; a version 0 archive carries the two operands after it.
    void initWithCoder(TypedUnarchiver& coder) override;

    // The pen steps in the result's space (public for the outline walker).
    struct Pen;

private:
    struct Layout;

    uint32_t contours_ = 0;
    uint32_t lastGlyphIndex_ = UINT32_MAX;
    uint32_t currentGlyphIndex_ = 0;
    bool flatten_ = false;
    Ref<Contour> currentC_;
    Ref<Container> currentG_;
    float x_ = 0, y_ = 0, z_ = 0;
    float scaling_ = 1;
    // The text and font of the last run that set them (the text storage).
    std::unique_ptr<Layout> layout_;
};

}  // namespace vx
