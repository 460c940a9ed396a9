/*
 * Finds a document's writers and readers by a method name built from the type name, so another
 * format can be added by entering a method on the class. The two dispatch functions look the
 * method up and wrap the undo handling around it. registerFileFormats has to run before they can
 * find the built-in formats, whose methods pass the work on to NativeFormat and DocumentLoader.
 */
#include "files/DocumentFormats.h"

#include <functional>
#include <mutex>

#include "core/NodeCoderContext.h"
#include "core/SharedParameters.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "core/VXUndoManager.h"
#include "files/DocumentLoader.h"
#include "files/NativeFormat.h"
#include "platform/Class.h"

namespace vx::DocumentFormats {

std::string writerName(std::string_view type) { return "dataRepresentationOfType" + std::string(type); }
std::string readerName(std::string_view type) { return "loadDataRepresentationOfType" + std::string(type) + ":"; }

std::optional<std::vector<uint8_t>> dataRepresentationOfType(VXDocument& doc, std::string_view type) {
    const auto* writer = doc.isa().method<Writer>(writerName(type));
    // Leaves before the undo manager is touched, so asking for an unknown type costs the user no
    // undo history. Once a writer is found the actions are gone, even if it then returns none.
    if (!writer) return std::nullopt;
    if (VXUndoManager* undo = doc.undoManager()) {
        undo->removeAllActions();
        undo->setDocumentStateName("Document just saved");
    }
    return (*writer)(doc);
}

bool loadDataRepresentation(VXDocument& doc, std::span<const uint8_t> data, std::string_view type) {
    const auto* reader = doc.isa().method<Reader>(readerName(type));
    if (!reader) return false;
    VXUndoManager* undo = doc.undoManager();
    if (undo) undo->disableUndoRegistration();
    bool loaded = false;
    // Registration must be enabled again on every way out; if an exception skipped that, later
    // edits of the document would not be recorded for undo.
    try {
        loaded = (*reader)(doc, data);
    } catch (...) {
        if (undo) undo->enableUndoRegistration();
        throw;
    }
    if (undo) {
        undo->enableUndoRegistration();
        undo->setDocumentStateName("Document just loaded");
    }
    return loaded;
}

}  // namespace vx::DocumentFormats

namespace vx {

void registerFileFormats() {
    static std::once_flag once;
    std::call_once(once, [] {
        using namespace DocumentFormats;
        const Class& c = VXDocument::staticClass();
        // The native format gets a writer but no reader here, so loading by that type name answers
        // false unless one is entered elsewhere.
        c.addMethod<Writer>(writerName(kNativeFormat), [](VXDocument& doc) {
            NodeCoderContext context;
            return NativeFormat::write(doc, context);
        });
        // The flavour travels with each archive (its coder context); shared parameter 11 is also
        // set as before, for code that still reads it.
        c.addMethod<Writer>(writerName(kPimFormat), [](VXDocument& doc) {
            SharedParameters::setP(SharedParameters::kArchiveFlavour, 0.0f);
            NodeCoderContext context(0.0f);
            return NativeFormat::write(doc, context);
        });
        c.addMethod<Writer>(writerName(kCompactFormat), [](VXDocument& doc) {
            SharedParameters::setP(SharedParameters::kArchiveFlavour, NodeCoderContext::kCompactFlavour);
            // Set before the write and not reset here: after a compact save the document keeps its
            // inhibitor on.
            doc.setNewWindowInhibitor(true);
            NodeCoderContext context(NodeCoderContext::kCompactFlavour);
            return NativeFormat::write(doc, context);
        });
        c.addMethod<Reader>(readerName(kPimFormat), [](VXDocument& doc, std::span<const uint8_t> data) {
            // Only the flag fits the reader's signature; callers that need the message, timings or
            // findings call DocumentLoader themselves, as DocumentFiles::load does.
            return DocumentLoader::load(doc, data, false).loaded;
        });
        c.addMethod<Reader>(readerName(kCompactFormat), [](VXDocument& doc, std::span<const uint8_t> data) {
            SharedParameters::setP(SharedParameters::kArchiveFlavour, NodeCoderContext::kCompactFlavour);
            return DocumentLoader::load(doc, data, true).loaded;
        });
    });
}

}  // namespace vx
