#pragma once
// Documents built from descriptions (nodes only) in a real document in player mode, with the
// first pass run, and helpers to read and change their values by name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClockTestSupport.h"
#include "collections/Container.h"
#include "description/DescriptionJson.h"
#include "description/DocumentBuilder.h"
#include "description/NodeForms.h"

namespace clocktest {

class DescribedDocumentTest : public ClockDocumentTest {
protected:
    void SetUp() override {
        ClockDocumentTest::SetUp();
        description::registerDescriptionClasses();
    }

    // Builds the nodes into the test's document and runs the first pass.
    void build(const std::string& nodes) {
        description::Json d;
        std::string error;
        ASSERT_TRUE(description::parseDescription("{\"version\": 1, \"nodes\": [" + nodes + "]}", d, error)) << error;
        const description::BuildResult r = description::buildDocument(d, *doc);
        for (const auto& e : r.errors) ADD_FAILURE() << e.text();
        ASSERT_TRUE(r.ok());
        runPass(doc->allQuelcoms(), true);
    }
    Quelcom* named(const std::string& name) const {
        for (Quelcom* q : doc->allQuelcoms())
            if (q->nameText() == name) return q;
        ADD_FAILURE() << "no node named " << name;
        return nullptr;
    }
    // The numbers a container holds (NaN for members that are not numbers).
    static std::vector<float> numbers(Quelcom* node) {
        std::vector<float> out;
        auto* c = as<Container>(static_cast<Object*>(node));
        EXPECT_NE(c, nullptr);
        if (!c) return out;
        for (const Ref<Quelcom>& m : c->content()) {
            auto* p = as<Parameter>(static_cast<Object*>(m->resolveIndirection()));
            out.push_back(p ? p->value() : std::nanf(""));
        }
        return out;
    }
    static float value(Quelcom* node) {
        auto* p = node ? as<Parameter>(static_cast<Object*>(node->resolveIndirection())) : nullptr;
        EXPECT_NE(p, nullptr);
        return p ? p->value() : std::nanf("");
    }
    void set(const std::string& name, float v) {
        // A constant's change (value and stamp) is requested for its users, as controls do.
        auto* p = static_cast<Parameter*>(named(name));
        p->setValue(v);
        p->setDateOfBirth(p->dateOfBirth() + 1000);
        runPass(named(name)->builtOnMe(), false);
    }
};

}  // namespace clocktest
