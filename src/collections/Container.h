#pragma once
// The list value: a node whose value is an ordered list of other nodes. Lists of points, surfaces,
// results and whole sub-scenes are containers, and so is the document's drawing hierarchy.
//
// A Container's content is produced by its operation and is not archived; an ExplicitContainer
// (ExplicitContainer.h) is edited directly, with undo, and archived with its content.
//
// The container holds its lists (members are shared nodes, kept alive by the lists), its
// transforms and its bitmaps. Every member added is told isUsedIn: the container and every member
// removed isNoLongerUsedIn: first, so that the members' whereUsed lists match the content.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "collections/ContainerRenderValues.h"
#include "collections/NodeRow.h"
#include "core/ContainerAccess.h"
#include "core/NodeSet.h"
#include "core/Quelcom.h"

namespace vx {

class Data;

class Container : public Quelcom, public ContainerAccess {
    VX_OBJECT(Container)
public:
    using NodeList = std::vector<Ref<Quelcom>>;
    static constexpr size_t kTextureMetricsCount = 10;
    // Spheres farther than this from the origin, or larger, are left out of the bounding sphere.
    static constexpr float kSphereLimit = 10000.0f;

    Container();
    ~Container() override;

    // --- list access (each acts on `content`) ------------------------------------------------
    // Members are counted, and taken out at either end in constant time (a deleted bubble empties
    // its aggregate container from the front).
    const NodeRow& content() const noexcept { return content_; }
    // Takes over the list: the old members leave, the new ones are told they are used here.
    void setContent(NodeList list);
    size_t count() const noexcept override { return content_.size(); }
    // The member at `index`, or none past the end.
    Quelcom* objertAtIndex(size_t index) const noexcept override {
        return index < content_.size() ? content_[index].get() : nullptr;
    }
    size_t indexOfObjectIdenticalTo(const Quelcom* node) const noexcept;
    bool containsObjectIdenticalTo(const Quelcom* node) const noexcept { return content_.contains(node); }
    static constexpr size_t kNoIndex = static_cast<size_t>(-1);

    // None is ignored. An index past the end is logged and ignored (the list stays as it was).
    void addObject(Quelcom* node) override;
    void insertObject(Quelcom* node, size_t index) override;
    virtual void removeObjectAtIndex(size_t index);
    void replaceObjectAtIndex(size_t index, Quelcom* node);
    void removeLastObject();
    // By identity, every occurrence; nothing when absent.
    void removeObject(Quelcom* member) override;
    void removeAllObjects();
    void dropHeldNodes() override {
        Quelcom::dropHeldNodes();
        removeAllObjects();
    }

    // --- drawing lists, transforms, texture --------------------------------------------------
    // When set, drawing, picking paths and the bounding sphere use it in place of `content`.
    const NodeList* drawableContent() const noexcept { return drawable_ ? &*drawable_ : nullptr; }
    void setDrawableContent(std::optional<NodeList> list) { drawable_ = std::move(list); }
    // The list drawing walks: the drawable content when set, else the content.
    std::span<const Ref<Quelcom>> drawList() const noexcept {
        return drawable_ ? std::span<const Ref<Quelcom>>(*drawable_) : content_.span();
    }

    // Camera3D transforms (or none), kept as objects: the render layer pushes them.
    Object* transform() const noexcept { return transform_.get(); }
    void setTransform(Object* camera) { transform_ = camera; }
    Object* texTransform() const noexcept { return texTransform_.get(); }
    void setTexTransform(Object* camera) { texTransform_ = camera; }

    // The texture image and the one it replaced (the view swaps the old texture for the new).
    Object* myBmp() const noexcept { return myBmp_.get(); }
    Object* oldBmp() const noexcept { return oldBmp_.get(); }
    void loadTextureWithBitmap(Object* bitmap);
    // [0] [1] the bitmap's pixel size, [2] [3] the reciprocals of its "stretchS" and "stretchT"
    // properties; recomputed from the bitmap at each call.
    const std::array<float, kTextureMetricsCount>& textureMetrics();

    // --- structure queries -------------------------------------------------------------------
    // Whether the node is a member, or a member of a member container at any depth.
    bool containsRecursively(const Quelcom* node) const;
    // Adds every member, and the members of ExplicitContainer members at any depth.
    NodeSet& bundleContentsRecursively(NodeSet& set) const;

    // The bounding sphere of the drawing list, stored as the container's own centre and radius.
    bool center(Vec3f& out) const override;
    Vec3f centerOfSphere();
    // A new node without operation carrying the sphere of the members.
    Ref<Quelcom> equivalentSphere() const;

    // Picking: the node reached by following the path of member indices through the drawing list.
    Quelcom* exploreStack(std::span<const uint32_t> names, uint32_t depth) override;

    // The attribute set: the Data under the "Attributes" key of the operation (resolved), or none.
    Data* attributeSet() const;
    // drawBegin: what the renderer applies around the members (ContainerRenderValues.h).
    ContainerRenderValues drawBegin() const;

    // Drawing into a view (ContainerDrawing.cpp): the members inside the container's transform,
    // attributes and texture, each under its index as picking name, through the view's drawing
    // context. Without a view the thread's current drawing context is used, with no texture and
    // no names; with neither nothing is drawn.
    void drawInView(DrawingView* view) override;
    // Drawing without a view: drawBegin, every member draws itself, drawEnd.
    void draw() override;

    // --- copies and texts --------------------------------------------------------------------
    // A new ExplicitContainer without operation holding copies of the members (deepCopy: deep
    // copies, and no texture).
    Ref<Object> copy() const override;
    Ref<Quelcom> deepCopy() const override;
    std::string tagDescription() const override;
    // The object when it is a container, else none.
    static Ref<Quelcom> readFromData(Object* object);

    void willBeRemovedFromDocument() override;
    // The members drawn in this container lose their drawing container with it (the link would
    // otherwise outlive the container), then the node is deleted.
    void deleteQuelcom() override { deleteQuelcomNoUpdate(); }
    void deleteQuelcomNoUpdate() override;

    // --- explicit data form ------------------------------------------------------------------
    // "Container-1", then the list of the members' own data representations.
    std::vector<uint8_t> dataRepresentation() const override;
    void storeExplicitlyWithCoder(TypedArchiver& coder) const;
    // Appends a node rebuilt from each entry (nothing for a recorded version 0).
    void initExplicitlyWithCoder(TypedUnarchiver& coder) override;
    // Nested explicit containers deeper than this are refused (data from peers and files).
    static constexpr int kMaxExplicitDepth = 64;

    // "queryCOUNT:" and "queryLASTINDEX:".
    static void registerQueries();

protected:
    // Takes over an archived list as it is: the members' whereUsed lists come from the archive.
    void adoptArchivedContent(NodeList list) { content_.assign(std::move(list)); }
    // Members whose father is this container get none.
    void releaseDrawnMembers();
    // Fills `target` (an empty new container) with copies of this one.
    void copyInto(class ExplicitContainer& target, bool deep) const;

private:
    void tellAdded(Quelcom* node);
    void tellRemoved(Quelcom* node);
    void computeSphere(Quelcom& into) const;

    NodeRow content_{true};
    std::optional<NodeList> drawable_;
    Ref<Object> transform_;
    Ref<Object> texTransform_;
    Ref<Object> myBmp_;
    Ref<Object> oldBmp_;
    std::array<float, kTextureMetricsCount> textureMetrics_{};
    // Set while a recursive walk is inside this container: a container listed inside itself is
    // then seen as empty instead of recursing forever.
    mutable bool walking_ = false;
};

}  // namespace vx
