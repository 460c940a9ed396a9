#pragma once
// Set-up of the bubbles tests: a document stand-in whose root scope is made by class name, as the
// document makes it, and helpers to build scopes, interface nodes and small operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bubbles/BubbleOp.h"
#include "bubbles/BubbleRegistration.h"
#include "bubbles/Bulle.h"
#include "bubbles/InvisibleId.h"
#include "bubbles/RootBulle.h"
#include "collections/CollectionsTestSupport.h"
#include "core/Operation.h"
#include "platform/Class.h"
#include "platform/NotificationCenter.h"
#include "values/Parameter.h"

namespace vxtest {

// An operation with the given single-node keys, computing nothing.
class KeyedOp : public vx::Operation {
public:
    explicit KeyedOp(std::vector<std::string> keys = {"x"}) : keys_(std::move(keys)) {}
    vx::Ref<vx::Quelcom> initWithRepresentant(vx::Quelcom* node) override {
        vx::Ref<vx::Quelcom> rep = vx::Operation::initWithRepresentant(node);
        initOperandsWithKeys(keys_);
        return rep;
    }

private:
    std::vector<std::string> keys_;
};

// A plain node computed by a KeyedOp.
inline vx::Ref<vx::Quelcom> userNode(const std::string& name, std::vector<std::string> keys = {"x"}) {
    vx::Ref<KeyedOp> op = vx::make<KeyedOp>(std::move(keys));
    vx::Ref<vx::Quelcom> n = op->initWithRepresentant(nullptr);
    n->setName(name);
    return n;
}

inline vx::Ref<vx::Parameter> parameter(const std::string& name, float value = 0.0f) {
    vx::Ref<vx::Parameter> p = vx::Parameter::withValue(value);
    p->setName(name);
    return p;
}

// Collects the objects of one notification name while it lives.
class Posts {
public:
    explicit Posts(std::string name)
        : token_(vx::NotificationCenter::defaultCenter().observe(std::move(name), nullptr,
                                                                 [this](const vx::Notification& n) { objects.push_back(n.object); })) {}
    size_t countOf(const vx::Object* o) const { return static_cast<size_t>(std::count(objects.begin(), objects.end(), o)); }
    std::vector<vx::Object*> objects;

private:
    vx::ObserverToken token_;
};

class BubblesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vx::registerBubbleClasses();
        vx::registerValueClasses();
    }

    void SetUp() override {
        // As the document does it: the root scope and its operation by class name.
        vx::Ref<vx::Object> scope = vx::Class::named("RootBulle")->create();
        vx::Ref<vx::Object> op = vx::Class::named("BubbleOp")->create();
        auto* node = vx::as<vx::Quelcom>(scope.get());
        auto* operation = vx::as<vx::Operation>(op.get());
        ASSERT_TRUE(node && operation);
        operation->initWithRepresentant(node);
        node->setOperation(operation);
        node->setDocument(&doc);
        doc.scope = node;
        root = vx::as<vx::RootBulle>(node);
    }

    void TearDown() override { doc.close(); }

    // A bubble of the root scope, held by the document as a user node.
    vx::Ref<vx::Bulle> bubble(const std::string& name, vx::Bulle* in = nullptr) {
        vx::Ref<vx::Quelcom> n = vx::Operation::makeNode<vx::BubbleOp>();
        n->setName(name);
        n->setDocument(&doc);
        (in ? in : root.get())->addElement(n.get());
        return vx::Ref<vx::Bulle>(vx::as<vx::Bulle>(n.get()));
    }

    // A node of a scope, held by the document.
    template <class N>
    N* inScope(const vx::Ref<N>& node, vx::Bulle* scope) {
        node->setDocument(&doc);
        scope->addElement(node.get());
        return node.get();
    }

    StandInDocument doc;
    vx::Ref<vx::RootBulle> root;
};

template <class List>
std::vector<std::string> namesOf(const List& list) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n->nameText());
    return out;
}

}  // namespace vxtest
