// The document's side of loading and saving (the formats themselves are in src/files).
#include "core/ContainerAccess.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "core/VXResourceInfo.h"

namespace vx {

void VXDocument::adoptLoadedGraph(Ref<Quelcom> root, Ref<Quelcom> rootB, std::span<Quelcom* const> userNodes) {
    withUndoDisabled([&] {
        if (root_ && root_ != root) root_->setDocument(nullptr);
        if (rootB_ && rootB_ != rootB) rootB_->setDocument(nullptr);
        root_ = std::move(root);
        rootAccess_ = dynamic_cast<ContainerAccess*>(root_.get());
        if (root_) root_->setDocument(this);
        rootB_ = std::move(rootB);
        if (rootB_) rootB_->setDocument(this);
        userQuelcoms_.clear();
        // Every user node joins the registry too, as the loader attaches it.
        userQuelcoms_.reserve(userNodes.size());
        allQuelcoms_.reserve(allQuelcoms_.size() + userNodes.size() + 2);
        for (Quelcom* n : userNodes)
            if (n) userQuelcoms_.append(n);
    });
}

void VXDocument::setResourceInfo(VXResourceInfo* info) { resourceInfo_ = info; }

std::string VXDocument::baseFolder() const {
    std::lock_guard lock(folderMutex_);
    return baseFolder_;
}

void VXDocument::setBaseFolder(std::string folder) {
    std::lock_guard lock(folderMutex_);
    baseFolder_ = std::move(folder);
}

}  // namespace vx
