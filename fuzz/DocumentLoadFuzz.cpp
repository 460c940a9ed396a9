// Feeds arbitrary bytes to the full document load (in either format) and to the incremental load,
// with every engine class registered: the file is read into nodes, attached, given its first pass
// and checked, then the document is closed. A damaged file may be refused; nothing may crash,
// hang, leak or trip a sanitizer, and a document that loaded must save.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>

#include "bubbles/Bulle.h"
#include "collections/ExplicitContainer.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLoader.h"
#include "files/EngineRegistration.h"
#include "platform/ManualMainLoop.h"
#include "values/Parameter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        vx::registerEngineClasses();
        vx::SharedParameters::setPlayerMode(true);
        return true;
    }();
    (void)registered;
    static vx::ManualMainLoop mainLoop;
    const std::span<const uint8_t> bytes(data, size);

    for (const bool compact : {false, true}) {
        vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
        const vx::LoadResult r = vx::DocumentLoader::load(*doc, bytes, compact);
        const std::string_view type = compact ? vx::DocumentFormats::kCompactFormat : vx::DocumentFormats::kPimFormat;
        if (r.loaded && !vx::DocumentFormats::dataRepresentationOfType(*doc, type)) {
            std::fprintf(stderr, "a document that loaded does not save\n");
            std::abort();
        }
        doc->close();
    }
    {
        // Into a document with a node of its own and a target container, then a pass over all.
        vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
        vx::Ref<vx::Parameter> own = vx::Parameter::withValue(1.0f);
        vx::Ref<vx::ExplicitContainer> target = vx::make<vx::ExplicitContainer>();
        auto* scope = vx::as<vx::Bulle>(doc->rootB());
        for (vx::Quelcom* n : std::initializer_list<vx::Quelcom*>{own.get(), target.get()}) {
            doc->addUserQuelcom(n);
            if (scope) scope->addElement(n);
        }
        if (vx::DocumentLoader::loadIncremental(*doc, bytes, target.get()).topBubble) {
            doc->needsUpdateDueToChangedItems(doc->userQuelcoms(), true);
            if (!doc->engine().waitUntilIdle(std::chrono::seconds(20))) {
                std::fprintf(stderr, "the pass after an incremental load does not end\n");
                std::abort();
            }
        }
        doc->close();
    }
    return 0;
}
