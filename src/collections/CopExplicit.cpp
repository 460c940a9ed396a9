/*
 * Fills a result container with copies of a reference container's members and derives its
 * placement and texture from an attribute dictionary. updateDefinition checks the kinds of the
 * three operands and leaves its findings in the status, and performOperation gives up unless that
 * status is zero. A run applies the transforms and the texture first, even when the copies are
 * then kept. The trigger value and the container's own updateContents answer decide whether the
 * members are copied again.
 */
#include "collections/CopExplicit.h"

#include "collections/ContainerTransforms.h"
#include "collections/ExplicitContainer.h"
#include "collections/TextureImage.h"
#include "platform/ApplicationSettings.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/Number.h"
#include "platform/String.h"
#include "values/Data.h"
#include "values/OperandAccess.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(CopExplicit, Operation, 0)

namespace {
constexpr const char* kAttributes = "Attributes";
constexpr const char* kTrigger = "Trigger";
constexpr const char* kReference = "Reference";

// The key's value when it reads as a number, else the fallback.
float number(const Data& attributes, const char* key, float fallback) {
    float v = fallback;
    // The fallback is returned whenever the read fails, whatever the read may have left in v.
    return Data::readFloatFromData(attributes.valueForKey(key), v) ? v : fallback;
}

// A rotation about an axis by a key given in radians: replaces `rotation` when the key reads.
void rotate(const Data& attributes, const char* key, float x, float y, float z,
            std::optional<std::array<float, 4>>& rotation) {
    // A missing or unreadable key leaves the rotation as an earlier call set it, so several keys
    // can be tried in turn. For example, 3 radians about X become 171.887 degrees with the axis 1,
    // 0, 0.
    float radians = 0;
    if (!Data::readFloatFromData(attributes.valueForKey(key), radians)) return;
    rotation = std::array<float, 4>{float(radians * CopExplicit::kDegreesPerRadian), x, y, z};
}

float property(const TextureImage* bitmap, const char* key) {
    float v = 1;
    // A null bitmap or an absent property gives 1, which leaves the stretch neutral.
    return bitmap && bitmap->floatProperty(key, v) ? v : 1.0f;
}
}  // namespace

Ref<Quelcom> CopExplicit::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kAttributes, kTrigger, kReference});
    return rep;
}

const Class& CopExplicit::expectedResult() const { return ExplicitContainer::staticClass(); }

void CopExplicit::updateDefinition() {
    uint32_t status = 0;
    // Each operand adds its own bit, so several faults can be told apart: wrong "Attributes" and
    // "Reference" together give 1280.
    if (operandIsNot<Data>(*this, kAttributes)) status += 256;
    if (operandIsNot<Parameter>(*this, kTrigger)) status += 512;
    if (operandIsNot<Container>(*this, kReference)) status += 1024;
    setStatus(status);
    setDefined(status == 0);
}

void CopExplicit::place(ExplicitContainer& container, Data& attributes) {
    TransformSettings t;
    // One rotation is kept, not a product of three: the last key that reads wins, so the order of
    // these calls matters.
    rotate(attributes, "ROT2D", 0, 0, 1, t.rotation);
    rotate(attributes, "ROT X", 1, 0, 0, t.rotation);
    rotate(attributes, "ROT Y", 0, 1, 0, t.rotation);
    t.xBias = number(attributes, "DX", 0);
    t.yBias = number(attributes, "DY", 0);
    t.zBias = number(attributes, "DZ", 0);
    t.zoom = number(attributes, "SCALE", 1);
    container.setTransform(ContainerTransforms::makeTransform(t).get());

    TransformSettings u;
    u.zoom = number(attributes, "TEXSCALE", 1);
    rotate(attributes, "TEXTURE ROTATION", 0, 0, 1, u.rotation);
    u.xBias = number(attributes, "TEXTURE DX", 0);
    float y = number(attributes, "TEXTURE DY", 0);

    // The image functions are hooks that may be unset, which is why each one is tested before it
    // is called.
    const ImageAccess images = ContainerTransforms::imageAccess();
    auto readImage = [&](const char* key) -> Ref<Object> {
        Object* value = attributes.valueForKey(key);
        return value && images.readImage ? images.readImage(value) : nullptr;
    };
    // Held here: an image read from a name is made for this run and owns its bitmaps.
    Ref<Object> bitmap;
    // Becomes true only when the bitmap is made by the rectangle hook, because the stretch and
    // offset further down depend on it.
    bool rectangle = false;
    // "TEXTURE" takes precedence; "FAST TEXTURE" is read only when the first gives no image or the
    // plain hook is unset.
    if (Ref<Object> image = readImage("TEXTURE"); image && images.bitmapForTexture) {
        bitmap = images.bitmapForTexture(*image);
    } else if (Ref<Object> fast = readImage("FAST TEXTURE")) {
        auto& settings = ApplicationSettings::shared();
        std::optional<double> limit = settings.number(ApplicationSettings::kMaxRectangleTextureSize);
        // The probe runs only while no limit is stored, and the limit is then read back from the
        // settings.
        if (!limit && images.probeMaxRectangleTextureSize) {
            images.probeMaxRectangleTextureSize();
            limit = settings.number(ApplicationSettings::kMaxRectangleTextureSize);
        }
        // A missing or zero limit turns rectangles off, and the image then goes through the plain
        // hook.
        rectangle = limit && *limit != 0 && images.bitmapForRectTexture;
        if (rectangle) bitmap = images.bitmapForRectTexture(*fast);
        else if (images.bitmapForTexture) bitmap = images.bitmapForTexture(*fast);
    }
    const auto* metrics = dynamic_cast<const TextureImage*>(bitmap.get());
    if (bitmap) {
        u.stretchS = property(metrics, "stretchS");
        u.stretchT = property(metrics, "stretchT");
    }
    // Rectangle textures use the pixel width for both stretches, replacing the properties read
    // before. For a 640 by 480 image at zoom 2, the stretches are 640 and y drops by 480 / 1280 =
    // 0.375.
    if (rectangle && metrics) {
        const float wide = float(metrics->pixelsWide()), high = float(metrics->pixelsHigh());
        u.stretchS = u.stretchT = wide;
        // A zero zoom or width would divide by zero: the offset is then left as given.
        if (u.zoom * wide != 0) y -= high / (u.zoom * wide);
    }
    container.loadTextureWithBitmap(bitmap.get());
    // Set this late because the rectangle case may have shifted y.
    u.yBias = y;
    container.setTexTransform(ContainerTransforms::makeTransform(u).get());
}

uint32_t CopExplicit::performOperation() {
    auto* container = resultAs<ExplicitContainer>(*this);
    if (status() != 0 || !container) return result::kIrregular;
    if (Data* attributes = operandAs<Data>(*this, kAttributes)) {
        place(*container, *attributes);
    } else {
        // Without attributes both transforms are cleared, while the texture is left alone.
        container->setTransform(nullptr);
        container->setTexTransform(nullptr);
    }
    auto* trigger = operandAs<Parameter>(*this, kTrigger);
    // Asked before the trigger is tested, so a forced container is refilled even when the trigger
    // is zero or negative.
    const bool forced = container->updateContents();
    if (trigger && !forced && trigger->value() <= 0) return 0;
    auto* reference = operandAs<Container>(*this, kReference);
    if (!reference) return result::kChanged;
    // With no trigger, only a forced container is filled again.
    if (!trigger && !forced) return 0;
    // Copied first: the reference may be the container itself, or list it.
    std::vector<Ref<Quelcom>> copies;
    copies.reserve(reference->count());
    // A member whose copy comes back null is skipped, so the result can hold fewer members than
    // the reference.
    for (const Ref<Quelcom>& member : reference->content().span())
        if (Ref<Quelcom> c = member->copyNode()) copies.push_back(std::move(c));
    container->removeAllObjects();
    for (const Ref<Quelcom>& c : copies) {
        container->addObject(c.get());
        c->setFather(container);
    }
    return result::kChanged;
}

// The zero offsets and unit zooms are the same values that place falls back on when those keys are
// missing.
Ref<Dictionary> CopExplicit::templateDictionary() const {
    Ref<MutableDictionary> t = make<MutableDictionary>();
    for (const char* key : {"ROT2D", "ROT X", "ROT Y", "TEXTURE ROTATION"}) t->setObject(Number::withFloat(0), key);
    for (const char* key : {"DX", "DY", "DZ", "TEXTURE DX", "TEXTURE DY"}) t->setObject(Number::withFloat(0), key);
    for (const char* key : {"SCALE", "TEXSCALE"}) t->setObject(Number::withFloat(1), key);
    for (const char* key : {"TEXTURE", "FAST TEXTURE"}) t->setObject(make<String>(""), key);
    return t;
}

}  // namespace vx
