#pragma once
// A bubble: a node that stands for a nested scope of the graph. It owns an ordered list of
// element nodes and an interface of operand and result nodes through which values pass between
// the scope and the scope around it. Its operation is always a BubbleOp.
//
// Values cross the interface by aliasing, never by copying: every interface node is computed by
// an InvisibleId whose "Invisible" operand is the node it stands for (the outer node for an
// operand interface node, the inner node for a result interface node), and it points at that node
// through its indirection. The names of the interface nodes are the interface's keys.
//
// The bubble also keeps what a diagram editor needs (vignettes, layout flag and size, centre,
// icon): the player reads and writes them back and draws no diagrams.
//
// Ownership: the bubble holds its four lists and the lists hold their nodes; nodes reach their
// bubble through their `bubble` field without owning it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collections/NodeRow.h"
#include "core/NodeSet.h"
#include "core/Quelcom.h"

namespace vx {

class Array;
class BubbleOp;

class Bulle : public Quelcom {
    VX_OBJECT(Bulle)
public:
    using NodeList = std::vector<Ref<Quelcom>>;
    struct Size {
        float width = 0.0f;
        float height = 0.0f;
    };
    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };

    // Notification names (object: the element, or the bubble for "Deleted").
    static constexpr const char* kAdded = "Added";
    static constexpr const char* kRemoved = "Removed";
    static constexpr const char* kDeleted = "Deleted";

    Bulle();
    ~Bulle() override;

    // --- lists and simple properties ---------------------------------------------------------
    const NodeRow& myElements() const noexcept { return elements_; }
    const NodeRow& content() const noexcept { return elements_; }
    // Diagram representatives: where one exists for element i it stands at index i. Entries are
    // Vignettes, or the elements themselves in documents written in the compact format.
    const NodeRow& vignettes() const noexcept { return vignettes_; }
    const NodeList& operands() const noexcept { return operands_; }
    const NodeList& results() const noexcept { return results_; }
    NodeList tangibleResults() const { return results_; }
    size_t elementCount() const noexcept { return elements_.size(); }
    bool hasElement(const Quelcom* node) const noexcept { return elements_.contains(node); }

    bool hasLayout() const noexcept { return hasLayout_; }
    void setHasLayout(bool f) noexcept { hasLayout_ = f; }
    Size layoutSize() const noexcept { return layoutSize_; }
    void setLayoutSize(Size s) noexcept { layoutSize_ = s; }
    // Both NaN while the bubble has no place in the diagram of its enclosing scope.
    Point currentCenter() const noexcept { return center_; }
    void setCurrentCenter(Point p) noexcept { center_ = p; }
    Object* bitmapRep() const noexcept { return bitmapRep_.get(); }
    // Undoable; nothing when it is the current icon.
    void setBitmapRep(Object* image);

    // A bubble stands for itself.
    Quelcom* representant() noexcept { return this; }
    bool linksPersistently() const override { return false; }
    // A bubble is never copied: none.
    Ref<Object> copy() const override { return nullptr; }
    std::string tagDescription() const override;
    BubbleOp* bubbleOp() const noexcept;
    // The object when it is a bubble, else none.
    static Ref<Quelcom> readFromData(Object* object);

    // --- elements -----------------------------------------------------------------------------
    // Adds a node to the scope: its bubble becomes this one, it joins the aggregate container
    // (the drawing group of the bubble), and "Added" is posted. None, a root bubble and a node
    // that is already an element are refused.
    void addElement(Quelcom* node);
    // The same, reusing the last vignette built on the node when there is one ("Added" is posted
    // after the add, so a node that went through addElement is announced twice).
    void addElementWithLayout(Quelcom* node);
    // Takes a node out of the scope (its own bubble field is left as it is); the aggregate
    // container drops it and "Removed" is posted.
    void removeElement(Quelcom* node) override;
    void recomputeBubbleAfterAdding(const NodeList& added, const NodeList& removed);
    // The element of this bubble that holds the node (the node itself when it is a direct
    // element), or none. The walk stops at a root bubble other than this one.
    Quelcom* containsRecursively(const Quelcom* node) const;
    // Adds every element, and the elements of element bubbles at any depth.
    NodeSet& bundleContentsRecursively(NodeSet& set) const;

    // --- interface ----------------------------------------------------------------------------
    // Each answers the interface node. Indices past the end are logged and ignored.
    Quelcom* insertOperand(Quelcom* outer, Quelcom* interfaceNode, uint32_t index);
    // A new operand interface node (a plain node computed by a new InvisibleId), at the end.
    Quelcom* addOperand(Quelcom* outer);
    void swapOperandAtIndex(uint32_t index);
    void removeOperandAtIndex(uint32_t index);
    Quelcom* insertResult(Quelcom* inner, Quelcom* interfaceNode, uint32_t index);
    Quelcom* addResult(Quelcom* inner);
    void swapResultAtIndex(uint32_t index);
    void removeResultAtIndex(uint32_t index);
    // The first interface node of that name, or none.
    Quelcom* operandForKey(std::string_view name) const;
    Quelcom* resultForKey(std::string_view name) const;
    // Give the interface node its name: the outer (inner) node's name when free, else the first
    // free "Operand #%d" ("Result #%d"), counting from 1.
    void findOperandNameFor(Quelcom* interfaceNode, Quelcom* outer);
    void findResultNameFor(Quelcom* interfaceNode, Quelcom* inner);

    // --- state lists, deletion and upkeep ----------------------------------------------------
    // New empty lists; the bubble is marked alwaysUpdate.
    void cleanAndInitState();
    // Takes over the archived lists [elements, vignettes, operands, results] as they are; every
    // element and interface node gets this bubble as scope; the bubble is marked alwaysUpdate.
    void initFromState(const Array* state);
    void initFromState(NodeList elements, NodeList vignettes, NodeList operands, NodeList results);
    // The four lists as archived.
    Ref<Array> stateList(bool compact) const;

    // Deletes the bubble with everything in it: its elements, its interface nodes and its
    // aggregate container; "Deleted" is posted.
    void deleteQuelcom() override { deleteQuelcomNoUpdate(); }
    void deleteQuelcomNoUpdate() override;
    void dropHeldNodes() override;
    // Bring the vignette list back in step with the element list.
    void checkConsistency();
    void reconstructVignettes();
    // The highest precedence of the interface nodes (at least 1) becomes the bubble's precedence
    // and layout hint and every result node's layout hint; 0 (nothing changed) while one of them
    // has no precedence yet.
    uint32_t bullePrecedence();
    void cacheBullePrecedence() override { bullePrecedence(); }
    // Some node built on the bubble is computed by a Clone.
    bool hasClone() const;
    bool hasOperandsLocked() const override;
    // The node's document change, then the interface nodes leave every drawing container.
    void setDocument(DocumentHooks* doc) override;

protected:
    // The aggregate container of this bubble's operation, made when missing (none for the root).
    Quelcom* aggregateContainer(bool make) const;

private:
    void attachToAggregate(Quelcom* node);
    void appendVignetteFor(Quelcom* node);
    static Ref<Quelcom> makeVignetteFor(Quelcom* node);
    static bool represents(const Quelcom* entry, const Quelcom* node) noexcept;
    void post(const char* name, Quelcom* object);

    NodeRow elements_{true};
    NodeRow vignettes_;
    NodeList operands_;
    NodeList results_;
    bool hasLayout_ = false;
    Size layoutSize_;
    Point center_;
    Ref<Object> bitmapRep_;
};

}  // namespace vx
