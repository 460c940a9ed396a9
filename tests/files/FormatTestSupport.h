#pragma once
// Set-up of the document-format tests: every engine class registered with the file formats, the
// test thread as the main thread of a pumped loop, documents built through the public classes,
// and saving and loading in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bubbles/BubbleOp.h"
#include "bubbles/Bulle.h"
#include "bubbles/RootBulle.h"
#include "collections/ExplicitContainer.h"
#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/DocumentFormats.h"
#include "files/EngineRegistration.h"
#include "files/DocumentLoader.h"
#include "platform/ManualMainLoop.h"
#include "support/GraphCompare.h"
#include "values/Linear.h"
#include "values/Parameter.h"
#include "values/Vector.h"

namespace vxtest {

// Content decoded by a test outside a load: its nodes hold each other (users, operations, a
// scope and its container) until deleted, so they are let go at the end as a refused read's are.
struct DecodedNodes {
    vx::NodeCoderContext context;
    DecodedNodes() = default;
    DecodedNodes(const DecodedNodes&) = delete;
    DecodedNodes& operator=(const DecodedNodes&) = delete;
    ~DecodedNodes() { context.discardDepot(); }
};

inline constexpr auto kPatience = std::chrono::seconds(20);

inline void registerAllForFormats() { vx::registerEngineClasses(); }

class FormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerAllForFormats(); }
    void SetUp() override { vx::SharedParameters::setPlayerMode(true); }
    void TearDown() override {
        for (const auto& d : documents_) d->close();
        vx::SharedParameters::setPlayerMode(false);
    }

    vx::VXDocument& newDocument() {
        documents_.push_back(vx::make<vx::VXDocument>());
        return *documents_.back();
    }

    // A node placed by an author: a user node, element of `scope` (the root scope by default).
    template <class N>
    N* add(vx::VXDocument& doc, const vx::Ref<N>& node, const std::string& name, vx::Bulle* scope = nullptr) {
        node->setName(name);
        doc.addUserQuelcom(node.get());
        vx::Bulle* s = scope ? scope : vx::as<vx::Bulle>(doc.rootB());
        s->addElement(node.get());
        return node.get();
    }
    vx::Parameter* addParameter(vx::VXDocument& doc, const std::string& name, float value, vx::Bulle* scope = nullptr) {
        return add(doc, vx::Parameter::withValue(value), name, scope);
    }
    // reference * factor + modifier, each operand optional.
    vx::Quelcom* addLinear(vx::VXDocument& doc, const std::string& name, vx::Quelcom* reference,
                           vx::Quelcom* factor = nullptr, vx::Bulle* scope = nullptr) {
        vx::Ref<vx::Quelcom> node = vx::Operation::makeNode<vx::Linear>();
        if (reference) node->operation()->connect(reference, "Reference parameter");
        if (factor) node->operation()->connect(factor, "Linear factor");
        return add(doc, node, name, scope);
    }
    vx::Bulle* addBubble(vx::VXDocument& doc, const std::string& name, vx::Bulle* scope = nullptr) {
        vx::Ref<vx::Quelcom> node = vx::Operation::makeNode<vx::BubbleOp>();
        return vx::as<vx::Bulle>(add(doc, node, name, scope));
    }

    // Requests the update of every user node as an edit and waits for the pass.
    static void runFirstPass(vx::VXDocument& doc) {
        const std::vector<vx::Quelcom*> users = doc.userQuelcoms();
        doc.needsUpdateDueToChangedItems(users, true);
        ASSERT_TRUE(doc.engine().waitUntilIdle(kPatience));
    }

    static std::vector<uint8_t> save(vx::VXDocument& doc, std::string_view type = vx::DocumentFormats::kPimFormat) {
        std::optional<std::vector<uint8_t>> data = vx::DocumentFormats::dataRepresentationOfType(doc, type);
        EXPECT_TRUE(data.has_value());
        return data ? *data : std::vector<uint8_t>();
    }

    vx::LoadResult loadInto(vx::VXDocument& doc, const std::vector<uint8_t>& data, bool compact = false) {
        return vx::DocumentLoader::load(doc, data, compact);
    }
    vx::VXDocument& loaded(const std::vector<uint8_t>& data, bool compact = false) {
        vx::VXDocument& doc = newDocument();
        const vx::LoadResult r = loadInto(doc, data, compact);
        EXPECT_TRUE(r.loaded) << r.message;
        return doc;
    }

    static vx::Quelcom* named(const vx::VXDocument& doc, const std::string& name) {
        for (vx::Quelcom* n : doc.allQuelcoms())
            if (n->nameText() == name) return n;
        return nullptr;
    }
    // The value a node stands for (an interface node's alias is followed).
    static float valueOf(const vx::VXDocument& doc, const std::string& name) {
        vx::Quelcom* n = named(doc, name);
        auto* p = vx::as<vx::Parameter>(n ? n->resolveIndirection() : nullptr);
        return p ? p->value() : -12345.0f;
    }

    vx::ManualMainLoop mainLoop_;

private:
    std::vector<vx::Ref<vx::VXDocument>> documents_;
};

}  // namespace vxtest
