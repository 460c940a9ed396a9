#pragma once
// Shared set-up of the values and flow tests: class registration, a document stand-in that
// records undo registrations, and archive round trips through the typed archive.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/CoreRegistration.h"
#include "core/DocumentHooks.h"
#include "core/NodeCoderContext.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/UndoRecorder.h"
#include "core/UpdateFlow.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"
#include "values/ValuesRegistration.h"
#include "values/Vector.h"

namespace vxtest {

inline void registerValues() {
    vx::registerCoreClasses();
    vx::registerValueClasses();
}

class ValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerValues(); }
};

// Records every inverse registered with it; runUndo runs the last one.
class RecordingUndo : public vx::UndoRecorder {
public:
    struct Entry {
        std::string selector;
        std::function<void()> inverse;
    };
    void registerInverse(const vx::Object*, std::string_view selector, const vx::Object*,
                         std::function<void()> inverse) override {
        entries.push_back({std::string(selector), std::move(inverse)});
    }
    void runUndo() {
        Entry e = std::move(entries.back());
        entries.pop_back();
        e.inverse();
    }
    std::vector<Entry> entries;
};

// The smallest document: a registry list, an update flow and an optional undo recorder.
class TestDocument : public vx::DocumentHooks {
public:
    void addQuelcom(vx::Quelcom* node) override { nodes.push_back(vx::Ref<vx::Quelcom>(node)); }
    void removeQuelcom(vx::Quelcom* node) override {
        std::erase_if(nodes, [&](const vx::Ref<vx::Quelcom>& n) { return n.get() == node; });
    }
    void removeUserQuelcom(vx::Quelcom*) override {}
    void moveQuelcom(vx::Quelcom*, vx::Quelcom*) override {}
    vx::Quelcom* rootContainer() const override { return nullptr; }
    vx::Quelcom* rootScope() const override { return nullptr; }
    vx::UndoRecorder* undoRecorder() const override { return undo; }
    vx::UpdateFlow& updateFlow() override { return flow; }

    vx::UndoRecorder* undo = nullptr;
    vx::UpdateFlow flow;
    std::vector<vx::Ref<vx::Quelcom>> nodes;
};

// Operands keep their users alive: tests detach the nodes of a graph when done with it.
inline void detachAll(const std::vector<vx::Quelcom*>& nodes) {
    for (vx::Quelcom* n : nodes)
        if (n) n->detachQuelcom();
}

// A node computed by Op; operands connected by key and detached at the end.
template <class Op>
struct Computed {
    vx::Ref<vx::Quelcom> node = vx::Operation::makeNode<Op>();
    std::vector<vx::Ref<vx::Quelcom>> operands;
    Computed() = default;
    Computed(const Computed&) = delete;
    ~Computed() { node->detachQuelcom(); }
    Op& op() const { return *static_cast<Op*>(node->operation()); }
    vx::Vector& result() const { return *static_cast<vx::Vector*>(node.get()); }
    void connect(const char* key, vx::Ref<vx::Quelcom> operand) {
        op().connect(operand.get(), key);
        operands.push_back(std::move(operand));
    }
    uint32_t run() {
        op().updateDefinition();
        return op().performOperation();
    }
};

// A document archive of one root node and what reads back from it.
inline std::vector<uint8_t> archive(const vx::Object* root) {
    vx::NodeCoderContext context;
    return vx::TypedArchiver::archivedDataWithRootObject(root, &context);
}

template <class T>
vx::Ref<T> unarchive(const std::vector<uint8_t>& bytes) {
    vx::NodeCoderContext context;
    std::string error;
    vx::Ref<vx::Object> o = vx::TypedUnarchiver::unarchiveObjectWithData(bytes, &error, &context);
    EXPECT_TRUE(error.empty()) << error;
    return vx::Ref<T>(vx::as<T>(o.get()));
}

template <class T>
vx::Ref<T> roundTrip(const vx::Object* root) {
    return unarchive<T>(archive(root));
}

// Rewrites the version recorded for `className` in an archive (the byte after the class name
// in the shared-string table holds small versions).
inline bool setRecordedVersion(std::vector<uint8_t>& bytes, const std::string& className, uint8_t version) {
    for (size_t i = 0; i + className.size() + 1 < bytes.size(); ++i) {
        if (i > 0 && bytes[i - 1] == className.size() &&
            std::equal(className.begin(), className.end(), bytes.begin() + i)) {
            bytes[i + className.size()] = version;
            return true;
        }
    }
    return false;
}

}  // namespace vxtest
