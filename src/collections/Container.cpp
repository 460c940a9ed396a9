/*
 * Keeps an ordered list of member nodes and derives from it the bounding sphere, picking, copies
 * and the explicit data form. The list methods pair each entry with one isUsedIn() call and each
 * removal with one isNoLongerUsedIn() call, so content_ should not be changed around them.
 * Containers may lie inside themselves; the recursive walks therefore share the walking_ flag
 * through WalkGuard, or stop at nodes already collected. Spheres and picking go through the draw
 * list, while copies and archiving go through the full content.
 */
#include "collections/Container.h"

#include <cmath>
#include <string>

#include "collections/ExplicitContainer.h"
#include "collections/TextureImage.h"
#include "core/NamedQuery.h"
#include "core/Operation.h"
#include "platform/Array.h"
#include "platform/Class.h"
#include "platform/DataBlock.h"
#include "platform/Log.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/Data.h"

namespace vx {

VX_DEFINE_CLASS(Container, Quelcom, 1)

namespace {

// Marks a container as being walked for the length of a recursive visit.
class WalkGuard {
public:
    explicit WalkGuard(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
    // Only the guard that raised the flag lowers it; an inner guard on the same container leaves
    // it up for the outer walk.
    ~WalkGuard() {
        if (entered_) flag_ = false;
    }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;
    // False when the container was already being walked (it lies inside itself).
    bool entered() const noexcept { return entered_; }

private:
    bool& flag_;
    bool entered_;
};

float lengthOf(const Vec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The depth of explicit containers being rebuilt from data on this thread.
thread_local int explicitDepth = 0;

}  // namespace

Container::Container() = default;
Container::~Container() = default;

// --- list access ------------------------------------------------------------------------------

void Container::tellAdded(Quelcom* node) { node->isUsedIn(this); }
void Container::tellRemoved(Quelcom* node) { node->isNoLongerUsedIn(this); }

// The old list keeps its nodes alive until the end, so a member of both lists survives being told
// it is removed before it is told it is added. Null entries are skipped.
void Container::setContent(NodeList list) {
    const NodeList old = content_.take();
    for (const Ref<Quelcom>& m : old) tellRemoved(m.get());
    for (Ref<Quelcom>& m : list) {
        if (!m) continue;
        tellAdded(m.get());
        content_.push_back(std::move(m));
    }
}

size_t Container::indexOfObjectIdenticalTo(const Quelcom* node) const noexcept {
    const size_t i = content_.indexOf(node);
    return i == NodeRow::npos ? kNoIndex : i;
}

// Duplicates are allowed: a node added twice has two entries and is told twice.
void Container::addObject(Quelcom* node) {
    if (!node) return;
    tellAdded(node);
    content_.push_back(Ref<Quelcom>(node));
}

void Container::insertObject(Quelcom* node, size_t index) {
    if (!node) return;
    // An index equal to the size is valid and appends.
    if (index > content_.size()) {
        logf("Container insertObject at %zu beyond %zu members ignored", index, content_.size());
        return;
    }
    tellAdded(node);
    content_.insert(index, Ref<Quelcom>(node));
}

void Container::removeObjectAtIndex(size_t index) {
    if (index >= content_.size()) {
        logf("Container removeObjectAtIndex %zu beyond %zu members ignored", index, content_.size());
        return;
    }
    // Holds the node while it is told and erased, since the list may own the last reference.
    Ref<Quelcom> node = content_[index];
    tellRemoved(node.get());
    content_.erase(index);
}

void Container::replaceObjectAtIndex(size_t index, Quelcom* node) {
    if (!node) return;
    if (index >= content_.size()) {
        logf("Container replaceObjectAtIndex %zu beyond %zu members ignored", index, content_.size());
        return;
    }
    // Putting the same node back in its place is told as one removal and one addition, so the
    // count stays even.
    Ref<Quelcom> old = content_[index];
    tellRemoved(old.get());
    tellAdded(node);
    content_.replace(index, Ref<Quelcom>(node));
}

void Container::removeLastObject() {
    // On an empty list the index would wrap, hence the test.
    if (!content_.empty()) removeObjectAtIndex(content_.size() - 1);
}

void Container::removeObject(Quelcom* member) {
    if (!member) return;
    // The caller's pointer may be kept alive by this list alone. Going backwards, an erased entry
    // does not shift those still to be searched: in A, B, A the entries at 2 and then 0 go.
    Ref<Quelcom> keep(member);
    // Last to first, each entry once.
    for (size_t before = content_.size(); before > 0;) {
        const size_t i = content_.lastIndexOf(member, before);
        if (i == NodeRow::npos) break;
        removeObjectAtIndex(i);
        before = i;
    }
}

void Container::removeAllObjects() {
    const NodeList old = content_.take();
    for (const Ref<Quelcom>& m : old) tellRemoved(m.get());
}

// --- texture ----------------------------------------------------------------------------------

void Container::loadTextureWithBitmap(Object* bitmap) {
    // Loading the current bitmap again must change nothing, or it would push the previous one out
    // of oldBmp_.
    if (bitmap == myBmp_.get()) return;
    oldBmp_ = std::move(myBmp_);
    myBmp_ = bitmap;
}

// Fills width, height and the reciprocals of the two stretches, so a stretchS of 2 gives 0.5.
// Without an image only the first two are reset; the reciprocals keep their last values.
const std::array<float, Container::kTextureMetricsCount>& Container::textureMetrics() {
    // TextureImage is a separate C++ base beside Object, hence dynamic_cast in place of as<>.
    const auto* image = dynamic_cast<const TextureImage*>(myBmp_.get());
    if (!image) {
        textureMetrics_[0] = 0.0f;
        textureMetrics_[1] = 0.0f;
        return textureMetrics_;
    }
    textureMetrics_[0] = static_cast<float>(image->pixelsWide());
    textureMetrics_[1] = static_cast<float>(image->pixelsHigh());
    // A missing or zero stretch reads as 1, so that the reciprocal stays finite.
    auto reciprocal = [&](std::string_view key) {
        float s = 1.0f;
        if (!image->floatProperty(key, s) || s == 0.0f || !std::isfinite(s)) s = 1.0f;
        return 1.0f / s;
    };
    textureMetrics_[2] = reciprocal("stretchS");
    textureMetrics_[3] = reciprocal("stretchT");
    return textureMetrics_;
}

// --- structure queries ------------------------------------------------------------------------

bool Container::containsRecursively(const Quelcom* node) const {
    WalkGuard guard(walking_);
    if (!guard.entered()) return false;
    for (const Ref<Quelcom>& m : content_) {
        // Compared before descending, so a container listed in itself is found although the guard
        // stops the inner walk.
        if (m.get() == node) return true;
        if (const auto* c = as<Container>(m.get()); c && c->containsRecursively(node)) return true;
    }
    return false;
}

// Opens explicit containers only; other containers are entered in the set but not their members.
// The set may arrive filled, and whatever it already holds is not opened again.
NodeSet& Container::bundleContentsRecursively(NodeSet& set) const {
    for (const Ref<Quelcom>& m : content_) {
        // A member already in the set has been walked: containers inside themselves end here.
        if (!set.insert(m.get())) continue;
        if (const auto* c = as<ExplicitContainer>(m.get())) c->bundleContentsRecursively(set);
    }
    return set;
}

void Container::computeSphere(Quelcom& into) const {
    WalkGuard guard(walking_);
    if (!guard.entered()) return;
    for (const Ref<Quelcom>& m : drawList()) {
        Quelcom* r = m->resolveIndirection();
        if (!r) continue;
        Vec3f c;
        if (!r->center(c)) continue;
        // Read after center(), because a container works out its sphere there and sets its radius
        // at the same time.
        const float radius = r->radius();
        // Written so that a NaN fails the comparisons and is left out along with infinite,
        // oversized and negative values; a single one would spoil the whole sphere.
        const bool usable = std::fabs(radius) <= kSphereLimit && lengthOf(c) <= kSphereLimit && radius >= 0.0f;
        if (usable) into.aggregateCenter(c, radius);
    }
}

Ref<Quelcom> Container::equivalentSphere() const {
    // A plain node serves as the accumulator, so this container's own cached sphere is not touched
    // during the walk.
    Ref<Quelcom> sphere = make<Quelcom>();
    computeSphere(*sphere);
    return sphere;
}

Vec3f Container::centerOfSphere() {
    if (walking_) {
        // Asked from inside its own walk: the container lies inside itself and adds nothing.
        clearCenterAndRadius();
        return {};
    }
    Ref<Quelcom> sphere = equivalentSphere();
    Vec3f c;
    if (sphere->center(c)) {
        setCenter(c);
        setRadius(sphere->radius());
    } else {
        clearCenterAndRadius();
    }
    return c;
}

bool Container::center(Vec3f& out) const {
    // The sphere is a cache of the members' spheres, refreshed at each request.
    out = const_cast<Container*>(this)->centerOfSphere();
    // Has to follow the refresh above, which sets or clears the centre.
    return hasCenter();
}

// Each name is an index into the draw list of its level: names 2, 0 with depth 2 lead to the third
// drawn node and, if that is a container, to its first drawn node. Too few names or an index past
// the end gives null.
Quelcom* Container::exploreStack(std::span<const uint32_t> names, uint32_t depth) {
    if (depth == 0) return this;
    if (names.empty()) return nullptr;
    const std::span<const Ref<Quelcom>> list = drawList();
    if (names[0] >= list.size()) return nullptr;
    return list[names[0]]->exploreStack(names.subspan(1), depth - 1);
}

// Null when the container has no operation or the operand is not a Data.
Data* Container::attributeSet() const {
    Operation* op = operation();
    return op ? as<Data>(op->operandForKey("Attributes")) : nullptr;
}

ContainerRenderValues Container::drawBegin() const { return renderValuesFor(transform_ != nullptr, attributeSet()); }


// --- copies and texts -------------------------------------------------------------------------

void Container::copyInto(ExplicitContainer& target, bool deep) const {
    WalkGuard guard(walking_);
    if (!guard.entered()) return;  // a container inside itself copies as an empty one
    std::vector<Ref<Quelcom>> copies;
    copies.reserve(content_.size());
    for (const Ref<Quelcom>& m : content_) {
        Ref<Quelcom> c = deep ? m->deepCopy() : Ref<Quelcom>(as<Quelcom>(m->copy().get()));
        // Failed copies are stored as null too, so that copies[i] keeps matching content_[i] for
        // the draw list below.
        copies.push_back(c);
        if (c) target.addObject(c.get());
    }
    if (transform_) target.setTransform(transform_->copy().get());
    if (texTransform_) target.setTexTransform(texTransform_->copy().get());
    // Only the shallow copy takes a copy of the texture along.
    if (!deep && myBmp_) target.loadTextureWithBitmap(myBmp_->copy().get());
    target.copyPropertiesFrom(*this);
    if (drawable_) {
        NodeList drawable;
        for (const Ref<Quelcom>& d : *drawable_) {
            // Translates the draw list by position: for content A, B, C and drawn nodes C, A it
            // takes copies 2 and 0. Drawn nodes that are not members are left out.
            const size_t i = indexOfObjectIdenticalTo(d.get());
            if (i != kNoIndex && copies[i]) drawable.push_back(copies[i]);
        }
        target.setDrawableContent(std::move(drawable));
    }
}

// Always answers an ExplicitContainer, so the copy holds its members itself whatever kind of
// container this is.
Ref<Object> Container::copy() const {
    Ref<ExplicitContainer> c = make<ExplicitContainer>();
    copyInto(*c, false);
    return c;
}

Ref<Quelcom> Container::deepCopy() const {
    Ref<ExplicitContainer> c = make<ExplicitContainer>();
    copyInto(*c, true);
    return c;
}

std::string Container::tagDescription() const {
    if (content_.empty()) return "void";
    if (content_.size() == 1) return "1 element";
    return std::to_string(content_.size()) + " elements";
}

Ref<Quelcom> Container::readFromData(Object* object) {
    // Answers the object itself, not a copy.
    if (auto* c = as<Container>(object)) return Ref<Quelcom>(c);
    return nullptr;
}

void Container::releaseDrawnMembers() {
    // Members that are merely listed here have another father and keep it.
    for (const Ref<Quelcom>& m : content_)
        if (m->father() == this) m->setFather(nullptr);
}

void Container::deleteQuelcomNoUpdate() {
    // Keeps the container alive until the base class is done, even if the deletion drops its last
    // other reference. The members are released first, so none still names it as father.
    Ref<Container> keep(this);
    releaseDrawnMembers();
    Quelcom::deleteQuelcomNoUpdate();
}

void Container::willBeRemovedFromDocument() {
    Operation* op = operation();
    if (!op) return;
    // An interface-file bridge closes its windows; it registers the hook on its class.
    const Class* bridge = Class::named("NIBBridge");
    // The class is looked up by name, so it may be absent, in which case there is nothing to call.
    if (!bridge || !op->isKindOf(*bridge)) return;
    if (const auto* hook = op->isa().method<void(Operation&)>("willBeRemovedFromDocument")) (*hook)(*op);
}

// --- explicit data form -----------------------------------------------------------------------

std::vector<uint8_t> Container::dataRepresentation() const {
    TypedArchiver coder;
    const String header("Container-1");
    coder.encodeObject(&header);
    storeExplicitlyWithCoder(coder);
    return coder.data();
}

void Container::storeExplicitlyWithCoder(TypedArchiver& coder) const {
    Ref<MutableArray> list = make<MutableArray>();
    // Each member becomes a data block of its own, so a reader can drop one member and go on with
    // the next.
    for (const Ref<Quelcom>& m : content_) list->addObject(make<DataBlock>(m->dataRepresentation()));
    coder.encodeObject(list.get());
}

void Container::initExplicitlyWithCoder(TypedUnarchiver& coder) {
    if (resolveVersion(coder) == 0) return;
    Ref<Object> object = coder.decodeObject();
    const auto* list = as<Array>(object.get());
    if (!list) {
        if (object) logf("Container data holds a %s in place of its list", object->isa().name().c_str());
        return;
    }
    // Nested containers come back here through initFromData(), and the thread's counter tells how
    // deep. The limit keeps deeply nested data from exhausting the stack.
    if (explicitDepth >= kMaxExplicitDepth) {
        logf("Container data nested deeper than %d levels: members left out", kMaxExplicitDepth);
        return;
    }
    ++explicitDepth;
    struct Leave {
        // Lowers the counter on every way out, exceptions included; otherwise later reads on this
        // thread would reach the limit too early.
        ~Leave() { --explicitDepth; }
    } leave;
    for (const Ref<Object>& entry : *list) {
        const auto* block = as<DataBlock>(entry.get());
        if (!block) continue;
        // Members that cannot be read are skipped, so later ones move up in the list.
        if (Ref<Quelcom> node = Quelcom::initFromData(block->span())) addObject(node.get());
    }
}

void Container::registerQueries() {
    addQuery(Container::staticClass(), "COUNT",
             [](Object& r) { return static_cast<float>(static_cast<Container&>(r).count()); });
    // Subtracted as a float, so an empty container answers -1 and no unsigned value wraps.
    addQuery(Container::staticClass(), "LASTINDEX", [](Object& r) {
        return static_cast<float>(static_cast<Container&>(r).count()) - 1.0f;
    });
}

}  // namespace vx
