#pragma once
// Writes some nodes inside an explicit container to an archive and reads them back, for the
// tests that check what an operation keeps across saving. The nodes read back are deleted when
// the round trip goes out of scope (first taken out of their container, as the player does).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "collections/ExplicitContainer.h"
#include "core/NodeCoderContext.h"
#include "core/Quelcom.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vx {

class ExplicitRoundTrip {
public:
    explicit ExplicitRoundTrip(std::initializer_list<Quelcom*> nodes) : written_(make<ExplicitContainer>()) {
        for (Quelcom* n : nodes) written_->addObject(n);
        NodeCoderContext writing, reading;
        const std::vector<uint8_t> bytes = TypedArchiver::archivedDataWithRootObject(written_.get(), &writing);
        written_->removeAllObjects();
        read_ = TypedUnarchiver::unarchiveObjectWithData(bytes, &error_, &reading);
    }
    ~ExplicitRoundTrip() {
        ExplicitContainer* container = back();
        if (!container) return;
        std::vector<Ref<Quelcom>> nodes;
        for (size_t i = 0; i < container->count(); ++i) nodes.emplace_back(container->objertAtIndex(i));
        container->removeAllObjects();
        for (auto& n : nodes) n->deleteQuelcomNoUpdate();
    }
    ExplicitRoundTrip(const ExplicitRoundTrip&) = delete;
    ExplicitRoundTrip& operator=(const ExplicitRoundTrip&) = delete;

    // The container read back, or null when reading failed (then error() says why).
    ExplicitContainer* back() const { return as<ExplicitContainer>(read_.get()); }
    const std::string& error() const { return error_; }

private:
    Ref<ExplicitContainer> written_;
    Ref<Object> read_;
    std::string error_;
};

}  // namespace vx
