/*
 * Maps a document's nodes to their description identifiers and back. build() fills both maps from
 * one description pass, and refresh() repeats it when another document or a changed node count
 * comes in. The lookups from identifier or node read those maps, while find() and label() fall
 * back to the node's own name.
 */
#include "NodeIndex.h"

#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "description/DocumentDescriber.h"
#include "platform/Class.h"

namespace vxtool {

void NodeIndex::build(vx::VXDocument& doc) {
    doc_ = &doc;
    count_ = doc.quelcomCount();
    ids_ = vx::description::describedIdentifiers(doc);
    byId_.clear();
    // The reverse map hands out mutable nodes; build() got the document itself as non-const.
    for (const auto& [node, id] : ids_) byId_[id] = const_cast<vx::Quelcom*>(node);
}

void NodeIndex::refresh(vx::VXDocument& doc) {
    if (doc_ != &doc || doc.quelcomCount() != count_) build(doc);
}

vx::Quelcom* NodeIndex::find(const std::string& name) const {
    if (auto it = byId_.find(name); it != byId_.end()) return it->second;
    if (!doc_) return nullptr;
    // Names are read from the live document, not from the maps, so a node added since the build
    // can still be found here.
    for (vx::Quelcom* n : doc_->userQuelcoms())
        if (n->nameText() == name) return n;
    for (vx::Quelcom* n : doc_->allQuelcoms())
        if (n->nameText() == name) return n;
    return nullptr;
}

std::string NodeIndex::label(const vx::Quelcom& node) const {
    if (auto it = ids_.find(&node); it != ids_.end()) return it->second;
    const std::string name = node.nameText();
    return name.empty() ? "(" + node.isa().name() + ")" : name;
}

std::string NodeIndex::idOf(const vx::Quelcom* node) const {
    auto it = node ? ids_.find(node) : ids_.end();
    return it == ids_.end() ? std::string() : it->second;
}

vx::description::Json NodeIndex::inlineNode(const vx::Quelcom* node) const {
    vx::description::Json e = vx::description::Json::object();
    if (node) e["class"] = node->isa().name();
    return e;
}

vx::Quelcom* NodeIndex::nodeWithId(std::string_view id) const {
    auto it = byId_.find(std::string(id));
    return it == byId_.end() ? nullptr : it->second;
}

}  // namespace vxtool
