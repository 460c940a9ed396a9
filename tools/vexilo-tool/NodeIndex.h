#pragma once
// The nodes of a document by the names the tool's users give: a node's identifier in the
// document's description ("parameter-1", "walk.Post", "solo.$aggregate") or its name. Build it
// and use it under the document's updateLock; rebuild it when the document's nodes change.
#include <string>
#include <unordered_map>

#include "description/ValueJson.h"

namespace vx {
class Quelcom;
class VXDocument;
}  // namespace vx

namespace vxtool {

class NodeIndex : public vx::description::NodeLinks {
public:
    void build(vx::VXDocument& doc);
    // Builds again when the document's node count moved since the last build.
    void refresh(vx::VXDocument& doc);

    // The node with this identifier, else the first user node (then any node) with this name.
    vx::Quelcom* find(const std::string& nameOrId) const;
    // The identifier of a node; for one made since the build, its name or its class.
    std::string label(const vx::Quelcom& node) const;

    // NodeLinks, for values that refer to nodes.
    std::string idOf(const vx::Quelcom* node) const override;
    vx::description::Json inlineNode(const vx::Quelcom* node) const override;
    vx::Quelcom* nodeWithId(std::string_view id) const override;
    vx::Ref<vx::Quelcom> makeInlineNode(const vx::description::Json&, const vx::description::JsonPath&,
                                        vx::description::Errors&) override {
        return nullptr;
    }

private:
    vx::VXDocument* doc_ = nullptr;
    size_t count_ = 0;
    std::unordered_map<const vx::Quelcom*, std::string> ids_;
    std::unordered_map<std::string, vx::Quelcom*> byId_;
};

}  // namespace vxtool
