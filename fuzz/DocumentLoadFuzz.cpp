// Feeds arbitrary bytes to the full document load and to the incremental load, with every engine
// class registered: the file is read into nodes, attached, given its first pass and checked, then
// the document is closed. A damaged file may be refused; nothing may crash, hang, leak or trip a
// sanitizer, and a document that loaded must save.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/DocumentFormats.h"
#include "files/DocumentLoader.h"
#include "files/EngineRegistration.h"
#include "platform/ManualMainLoop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vx::ManualMainLoop* mainLoop = [] {
        vx::registerEngineClasses();
        vx::SharedParameters::setPlayerMode(true);
        return new vx::ManualMainLoop();
    }();
    (void)mainLoop;
    const std::span<const uint8_t> bytes(data, size);

    {
        vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
        const vx::LoadResult r = vx::DocumentLoader::load(*doc, bytes, false);
        if (r.loaded && !vx::DocumentFormats::dataRepresentationOfType(*doc, vx::DocumentFormats::kPimFormat)) {
            std::fprintf(stderr, "a document that loaded does not save\n");
            std::abort();
        }
        doc->close();
    }
    {
        vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
        vx::DocumentLoader::loadIncremental(*doc, bytes, doc->rootContainer());
        doc->close();
    }
    return 0;
}
