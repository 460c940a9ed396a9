#pragma once
// Shared set-up of the collections and bubbles tests: class registration, a document stand-in
// with a root container and an undo recorder, node helpers and archive round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "collections/CollectionRegistration.h"
#include "collections/Container.h"
#include "collections/ExplicitContainer.h"
#include "core/ContainerAccess.h"
#include "core/DocumentHooks.h"
#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "core/UpdateFlow.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/ValuesRegistration.h"

namespace vxtest {

// Records every inverse registered with it; runUndo runs the last one (what the inverse registers
// in turn, the redo, is not recorded).
class RecordingUndo : public vx::UndoRecorder {
public:
    struct Entry {
        std::string selector;
        std::function<void()> inverse;
    };
    void registerInverse(const vx::Object*, std::string_view selector, const vx::Object*,
                         std::function<void()> inverse) override {
        if (!replaying) entries.push_back({std::string(selector), std::move(inverse)});
    }
    void runUndo() {
        Entry e = std::move(entries.back());
        entries.pop_back();
        replaying = true;
        e.inverse();
        replaying = false;
    }
    std::vector<std::string> selectors() const {
        std::vector<std::string> out;
        for (const Entry& e : entries) out.push_back(e.selector);
        return out;
    }
    std::vector<Entry> entries;
    bool replaying = false;
};

// A document with a registry, user nodes held by a root container "All", an optional root scope
// (set by the bubbles tests) and an optional undo recorder. Closing deletes every node, which
// breaks the reference cycles of the graph.
class StandInDocument : public vx::DocumentHooks {
public:
    StandInDocument() {
        root = vx::make<vx::ExplicitContainer>();
        root->setName("All");
        root->setDocument(this);
    }
    ~StandInDocument() override { close(); }

    void addQuelcom(vx::Quelcom* node) override {
        if (!contains(node)) nodes.emplace_back(node);
    }
    void removeQuelcom(vx::Quelcom* node) override {
        std::erase_if(nodes, [&](const vx::Ref<vx::Quelcom>& n) { return n.get() == node; });
    }
    void addUserQuelcom(vx::Quelcom* node) override {
        if (!node || isUser(node)) return;
        node->setDocument(this);
        node->removeWhereUsed();
        node->setFather(root.get());
        users.emplace_back(node);
        root->addObject(node);
        if (!node->bubble() && scope) node->setBubble(scope.get());
    }
    void removeUserQuelcom(vx::Quelcom* node) override {
        vx::Ref<vx::Quelcom> keep(node);
        if (isUser(node)) {
            node->willBeRemovedFromDocument();
            std::erase_if(users, [&](const vx::Ref<vx::Quelcom>& n) { return n.get() == node; });
            root->removeObject(node);
        }
        node->removeWhereUsed();
    }
    void moveQuelcom(vx::Quelcom* node, vx::Quelcom* container) override {
        if (!node || container == node->father()) return;
        vx::Ref<vx::Quelcom> keep(node);
        if (vx::Quelcom* f = node->father()) f->removeObject(node);
        node->setFather(container);
        if (auto* access = dynamic_cast<vx::ContainerAccess*>(container)) access->addObject(node);
    }
    vx::Quelcom* rootContainer() const override { return root.get(); }
    vx::Quelcom* rootScope() const override { return scope.get(); }
    vx::UndoRecorder* undoRecorder() const override { return undo; }
    vx::UpdateFlow& updateFlow() override { return flow; }

    bool contains(const vx::Quelcom* node) const {
        return std::any_of(nodes.begin(), nodes.end(), [&](const vx::Ref<vx::Quelcom>& n) { return n.get() == node; });
    }
    bool isUser(const vx::Quelcom* node) const {
        return std::any_of(users.begin(), users.end(), [&](const vx::Ref<vx::Quelcom>& n) { return n.get() == node; });
    }
    void close() {
        undo = nullptr;
        while (!nodes.empty()) {
            vx::Ref<vx::Quelcom> n = nodes.back();
            n->deleteQuelcomNoUpdate();
            removeQuelcom(n.get());
        }
        users.clear();
        if (root) root->removeAllObjects();
    }

    vx::UndoRecorder* undo = nullptr;
    vx::UpdateFlow flow;
    vx::Ref<vx::ExplicitContainer> root;
    vx::Ref<vx::Quelcom> scope;
    std::vector<vx::Ref<vx::Quelcom>> nodes;
    std::vector<vx::Ref<vx::Quelcom>> users;
};

inline void registerCollections() {
    vx::registerCollectionClasses();
    vx::registerValueClasses();
}

class CollectionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerCollections(); }
};

// A plain node with a name.
inline vx::Ref<vx::Quelcom> named(const std::string& name) {
    vx::Ref<vx::Quelcom> n = vx::make<vx::Quelcom>();
    n->setName(name);
    return n;
}

inline std::vector<vx::Quelcom*> members(const vx::Container& c) {
    std::vector<vx::Quelcom*> out;
    for (const auto& m : c.content()) out.push_back(m.get());
    return out;
}

inline size_t countIn(const std::vector<vx::Quelcom*>& list, const vx::Quelcom* node) {
    return static_cast<size_t>(std::count(list.begin(), list.end(), node));
}

// An archive of one root object written with a node context, and what reads back from it.
inline std::vector<uint8_t> archive(const vx::Object* root, vx::NodeCoderContext* context = nullptr) {
    vx::NodeCoderContext fallback;
    return vx::TypedArchiver::archivedDataWithRootObject(root, context ? context : &fallback);
}

template <class T>
vx::Ref<T> unarchive(const std::vector<uint8_t>& bytes, vx::NodeCoderContext* context = nullptr) {
    vx::NodeCoderContext fallback;
    std::string error;
    vx::Ref<vx::Object> o = vx::TypedUnarchiver::unarchiveObjectWithData(bytes, &error, context ? context : &fallback);
    EXPECT_TRUE(error.empty()) << error;
    return vx::Ref<T>(vx::as<T>(o.get()));
}

// Rewrites the version recorded for `className` in an archive (small versions are one byte after
// the class name in the shared-string table).
inline bool setRecordedVersion(std::vector<uint8_t>& bytes, const std::string& className, uint8_t version) {
    for (size_t i = 1; i + className.size() + 1 < bytes.size(); ++i) {
        if (bytes[i - 1] == className.size() && std::equal(className.begin(), className.end(), bytes.begin() + i)) {
            bytes[i + className.size()] = version;
            return true;
        }
    }
    return false;
}

}  // namespace vxtest
