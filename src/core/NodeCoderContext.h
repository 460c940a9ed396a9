#pragma once
// The tables one archive of nodes uses while it is written or read, carried by the coder (never
// process-wide, so that a network thread and a document load can code at the same time):
//  - repository: the classes met while writing (each node adds its class and its operation's);
//  - depot: every node read, in reading order;
//  - scope: when set, the archive holds only these nodes (a partial archive) and links that leave
//    them are dropped;
//  - flavour: the archive flavour, 64.0 for the compact format (shared parameter 11), else 0.
#include <cstddef>
#include <functional>
#include <vector>

#include "core/NodeSet.h"
#include "platform/ArchiveError.h"
#include "platform/Ref.h"

namespace vx {

class Class;
class Quelcom;
class TypedArchiver;
class TypedUnarchiver;

class NodeCoderContext : public CoderContext {
public:
    static constexpr float kCompactFlavour = 64.0f;

    NodeCoderContext() = default;
    explicit NodeCoderContext(float flavour) : flavour_(flavour) {}
    ~NodeCoderContext() override;

    // The context of a coder, or none when it carries another (or no) context.
    static NodeCoderContext* of(const TypedArchiver& coder) noexcept;
    static NodeCoderContext* of(const TypedUnarchiver& coder) noexcept;

    float flavour() const noexcept { return flavour_; }
    void setFlavour(float f) noexcept { flavour_ = f; }
    bool isCompact() const noexcept { return flavour_ == kCompactFlavour; }

    // Classes in the order first met.
    const std::vector<const Class*>& repository() const noexcept { return repository_; }
    void addToRepository(const Class& c);
    void clearRepository() noexcept { repository_.clear(); }

    const std::vector<Ref<Quelcom>>& depot() const noexcept { return depot_; }
    void addToDepot(Quelcom* node);
    void clearDepot() noexcept;
    // A node whose reading begins: it joins the depot only when read whole, but a read given up
    // half-way must still cut its links.
    void beginReading(Quelcom* node);
    // The nodes of a read that is given up hold each other (users and operations): their links
    // are cut so that they go (those read only in part too), and the depot is emptied.
    void discardDepot();

    // None: the whole graph is written.
    const NodeSet* scope() const noexcept { return hasScope_ ? &scope_ : nullptr; }
    void setScope(const NodeSet* members);
    bool isPartial() const noexcept { return hasScope_; }
    bool inScope(const Quelcom* node) const noexcept { return !hasScope_ || scope_.contains(node); }

    // Where the readers' progress goes (a file mapped for the read gives back what was read).
    void setReadProgress(std::function<void(const unsigned char*)> progress) { readProgress_ = std::move(progress); }
    void readUpTo(const unsigned char* position) noexcept override {
        if (readProgress_) readProgress_(position);
    }

private:
    float flavour_ = 0.0f;
    std::vector<const Class*> repository_;
    std::vector<Ref<Quelcom>> depot_;
    std::vector<Ref<Quelcom>> begun_;  // every node whose reading began, read whole or not
    NodeSet scope_;
    bool hasScope_ = false;
    std::function<void(const unsigned char*)> readProgress_;
};

}  // namespace vx
