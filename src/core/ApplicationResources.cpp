/*
 * Holds one process-wide property list reader behind a lock and passes resource lookups to it.
 */
#include "core/ApplicationResources.h"

#include <memory>
#include <mutex>

namespace vx {
namespace {

std::mutex readerLock;
std::shared_ptr<const ApplicationResources::PropertyListReader> currentReader;

}  // namespace

void ApplicationResources::setPropertyListReader(PropertyListReader reader) {
    // An empty function is stored as a null pointer, so propertyList has a single test to make.
    auto next = reader ? std::make_shared<const PropertyListReader>(std::move(reader)) : nullptr;
    std::lock_guard<std::mutex> hold(readerLock);
    currentReader = std::move(next);
}

Ref<Dictionary> ApplicationResources::propertyList(std::string_view name, std::string_view type) {
    std::shared_ptr<const PropertyListReader> reader;
    {
        std::lock_guard<std::mutex> hold(readerLock);
        // Sharing ownership lets the reader run outside the lock: it may install another reader
        // without deadlock, and stays alive if replaced meanwhile.
        reader = currentReader;
    }
    return reader ? (*reader)(name, type) : nullptr;
}

}  // namespace vx
