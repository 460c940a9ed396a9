/*
 * Works out, without calling the renderer, what a container applies around its members and which
 * members it draws. renderValuesFor turns the attribute Data into optional values and a list of
 * state writes, which flag() and parameter() search. planDrawing picks entries from the
 * container's draw list for a given view, and consults the attributes only for scene views.
 */
#include "collections/ContainerRenderValues.h"

#include <cmath>

#include "collections/Container.h"
#include "core/Operation.h"
#include "platform/String.h"
#include "values/Data.h"

namespace vx {

namespace {

// Scans to the end because a later write to the same offset replaces an earlier one. `parameter`
// must match too, since the offset alone does not tell a flag from a parameter.
std::optional<float> lastWrite(const std::vector<RendererStateWrite>& writes, uint8_t offset, bool parameter) {
    std::optional<float> out;
    for (const RendererStateWrite& w : writes)
        if (w.offset == offset && w.parameter == parameter) out = w.value;
    return out;
}

// Borrows the Data by reference, so the Data must outlive the reader.
class AttributeReader {
public:
    explicit AttributeReader(const Data& d) : d_(d) {}
    bool floatAt(const char* key, float& out) const { return Data::readFloatFromData(d_.valueForKey(key), out); }
    // Presence counts, not the number: a value of 0 still answers true, but one that does not read
    // as a number answers false.
    bool hasFloat(const char* key) const {
        float ignored = 0.0f;
        return floatAt(key, ignored);
    }
    bool stringAt(const char* key, std::string& out) const {
        Ref<String> s;
        if (!Data::readStringFromData(d_.valueForKey(key), s) || !s) return false;
        out = s->utf8();
        return true;
    }
    Object* valueAt(const char* key) const { return d_.valueForKey(key); }

private:
    const Data& d_;
};

void flagWrite(ContainerRenderValues& v, uint8_t offset, float value) { v.stateWrites.push_back({offset, false, value}); }
void parameterWrite(ContainerRenderValues& v, uint8_t offset, float value) {
    v.stateWrites.push_back({offset, true, value});
}

MaterialValues materialFrom(Object* value) {
    MaterialValues m;
    Ref<Data> d = Data::readFromData(value);
    if (!d) return m;
    const AttributeReader r(*d);
    // The ambient colour also serves as the diffuse one, so it must be read first; the next line
    // overrides that when a diffuse colour is given.
    if (auto c = colorFromVXData(r.valueAt("AMBIENT COLOR"))) m.ambient = m.diffuse = c;
    if (auto c = colorFromVXData(r.valueAt("DIFFUSE COLOR"))) m.diffuse = c;
    if (auto c = colorFromVXData(r.valueAt("SPECULAR COLOR"))) m.specular = c;
    if (auto c = colorFromVXData(r.valueAt("EMISSION COLOR"))) m.emission = c;
    float shininess = 0.0f;
    if (r.floatAt("SHININESS", shininess)) m.shininess = shininess;
    return m;
}

}  // namespace

std::optional<float> ContainerRenderValues::flag(uint8_t offset) const { return lastWrite(stateWrites, offset, false); }
std::optional<float> ContainerRenderValues::parameter(uint8_t offset) const {
    return lastWrite(stateWrites, offset, true);
}

ContainerRenderValues renderValuesFor(bool hasTransform, const Data* attributes) {
    using V = ContainerRenderValues;
    V v;
    if (hasTransform) v.drawFlags |= V::kTransformPushed;
    if (!attributes) return v;
    v.drawFlags |= V::kAttributesPushed;
    const AttributeReader r(*attributes);
    // f is reused from key to key and used only after a successful floatAt, so a missing key
    // cannot pick up the previous key's value.
    float f = 0.0f;
    if (r.floatAt("LINE WIDTH", f)) v.lineWidth = f;
    if (r.floatAt("POINT SIZE", f)) v.pointSize = f;
    // Zero and above switch the flag on: 0 writes 1, -1 writes 0.
    if (r.floatAt("SYMBOL", f)) flagWrite(v, V::kSymbolFlag, f >= 0.0f ? 1.0f : 0.0f);
    if (r.floatAt("GALLERY", f)) flagWrite(v, V::kGalleryFlag, f >= 0.0f ? 1.0f : 0.0f);
    // Zero is written as -1; other numbers, 1 included, are written as they are.
    if (r.floatAt("FLIP X", f)) parameterWrite(v, V::kFlipXParameter, f == 0.0f ? -1.0f : f);
    if (r.floatAt("FLIP Y", f)) parameterWrite(v, V::kFlipYParameter, f == 0.0f ? -1.0f : f);
    if (r.floatAt("ANCHOR", f)) {
        // Only the whole numbers 1 to 9 are kept: 7 stays 7, while 2.5, 0 and 10 become 5.
        const bool whole = std::isfinite(f) && std::floor(f) == f && f > 0.0f && f < 10.0f;
        flagWrite(v, V::kAnchorFlag, whole ? f : 5.0f);
    }
    std::string text;
    // An unknown text still writes 0, whereas a missing one writes nothing.
    if (r.stringAt("TEXSCALE MODE", text))
        flagWrite(v, V::kTexScaleModeFlag, text == "PIXEL TO UNIT" ? 2.0f : text == "PIXEL TO PIXEL" ? 1.0f : 0.0f);
    if (r.hasFloat("TEX LINES")) flagWrite(v, V::kTexLinesFlag, 1.0f);
    if (r.floatAt("FRAME SCALE", f)) parameterWrite(v, V::kFrameScaleParameter, f);
    if (Object* c = r.valueAt("COLOR"))
        if (auto color = colorFromVXData(c)) v.color = color;
    // A readable dictionary yields a material even when none of its entries can be read.
    if (Object* m = r.valueAt("MATERIAL"); m && Data::readFromData(m)) v.material = materialFrom(m);
    if (r.floatAt("ALPHA BLENDING", f)) v.alphaBlending = f;
    v.dontDraw = r.hasFloat("DON'T DRAW");
    v.clampTexture = r.hasFloat("CLAMP TEXTURE");
    return v;
}

ContainerDrawPlan planDrawing(const Container& container, const DrawViewFacts& view) {
    ContainerDrawPlan plan;
    if (container.nameText() == "Hidden") {
        plan.drawsNothing = true;
        return plan;
    }
    if (view.sceneView) {
        Data* attributes = container.attributeSet();
        // Only dontDraw is used here, so the transform argument makes no difference.
        if (attributes && renderValuesFor(false, attributes).dontDraw) {
            plan.drawsNothing = true;
            return plan;
        }
    }
    const std::span<const Ref<Quelcom>> list = container.drawList();
    // In the chosen folder only the first entry of the chosen node is planned, without asking for
    // its inhibitor. If the node is not listed, the plan stays empty.
    if (view.onlyFolder == &container) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == view.onlyDraw) {
                plan.members.push_back({list[i].get(), static_cast<uint32_t>(i)});
                plan.passThroughAfterOnlyDraw = true;
                break;
            }
        return plan;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        Quelcom* m = list[i].get();
        if (view.onlyFolder) {
            // Only containers lead to the folder.
            if (m->isKindOf<Container>()) plan.members.push_back({m, static_cast<uint32_t>(i)});
            continue;
        }
        // An inhibited member is skipped unless the view's callback allows it. Planned entries
        // keep their draw list position: when B of [A, B, C] is skipped, C keeps 2, the index
        // exploreStack would follow.
        if (m->drawingInhibitor() && !(view.allowsDrawingOf && view.allowsDrawingOf(m))) continue;
        plan.members.push_back({m, static_cast<uint32_t>(i)});
    }
    return plan;
}

}  // namespace vx
