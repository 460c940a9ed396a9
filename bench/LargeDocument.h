#pragma once
// The 100,000-node document of the load and close benchmarks: 10,000 groups of ten user nodes,
// each an explicit container holding a constant that feeds a chain of eight Linear nodes; every
// node is an element of the root scope. Other sizes take another number of groups.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bubbles/Bulle.h"
#include "collections/ExplicitContainer.h"
#include "core/Quelcom.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLoader.h"
#include "files/EngineRegistration.h"
#include "platform/ManualMainLoop.h"
#include "values/Linear.h"
#include "values/Parameter.h"

namespace vxbench {

using Clock = std::chrono::steady_clock;
inline constexpr int kGroups = 10000;
inline constexpr int kChain = 8;
inline constexpr size_t kNodes = kGroups * (2 + kChain);

inline double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

inline vx::ManualMainLoop& mainLoop() {
    static vx::ManualMainLoop loop;
    return loop;
}

inline void setUp() {
    static const bool done = [] {
        vx::registerEngineClasses();
        vx::SharedParameters::setPlayerMode(true);
        mainLoop();
        return true;
    }();
    (void)done;
}

// The document, its root scope taking its elements as a loaded one does (adding them one by one
// would look each up in the list).
inline vx::Ref<vx::VXDocument> buildDocumentOfGroups(int groups) {
    setUp();
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    vx::Bulle::NodeList elements;
    elements.reserve(size_t(groups) * (2 + kChain));
    auto place = [&](const vx::Ref<vx::Quelcom>& n, const std::string& name) {
        n->setName(name);
        doc->addUserQuelcom(n.get());
        elements.push_back(n);
    };
    for (int g = 0; g < groups; ++g) {
        const std::string tag = std::to_string(g);
        vx::Ref<vx::Quelcom> group = vx::make<vx::ExplicitContainer>();
        place(group, "Group " + tag);
        vx::Ref<vx::Quelcom> constant = vx::Parameter::withValue(static_cast<float>(g));
        place(constant, "Constant " + tag);
        doc->moveQuelcom(constant.get(), group.get());
        vx::Quelcom* previous = constant.get();
        for (int i = 0; i < kChain; ++i) {
            vx::Ref<vx::Quelcom> l = vx::Operation::makeNode<vx::Linear>();
            l->operation()->connect(previous, "Reference parameter");
            l->operation()->connect(constant.get(), "Affine modifier");
            place(l, "Step " + tag + "." + std::to_string(i));
            previous = l.get();
        }
    }
    static_cast<vx::Bulle*>(doc->rootB())->initFromState(std::move(elements), {}, {}, {});
    return doc;
}
inline vx::Ref<vx::VXDocument> buildDocument() { return buildDocumentOfGroups(kGroups); }

// The document's file ("PimFormat"), written once for each size.
inline const std::vector<uint8_t>& documentFileOfGroups(int groups) {
    static std::map<int, std::vector<uint8_t>> files;
    auto [at, made] = files.try_emplace(groups);
    if (made) {
        vx::Ref<vx::VXDocument> doc = buildDocumentOfGroups(groups);
        std::optional<std::vector<uint8_t>> data = vx::DocumentFormats::dataRepresentationOfType(*doc, "PimFormat");
        doc->close();
        if (data) at->second = std::move(*data);
    }
    return at->second;
}
inline const std::vector<uint8_t>& documentFile() { return documentFileOfGroups(kGroups); }

// Loads `file` into a new document and answers the load's time; `seen` gets the result before
// the document is closed, untimed.
template <class Seen>
double timedLoad(const std::vector<uint8_t>& file, Seen&& seen) {
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    const auto t0 = Clock::now();
    const vx::LoadResult r = vx::DocumentLoader::load(*doc, file, false);
    const double s = seconds(t0);
    seen(r);
    doc->close();
    return s;
}

}  // namespace vxbench
