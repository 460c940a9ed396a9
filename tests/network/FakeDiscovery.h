#pragma once
// Service discovery without a daemon: publications succeed at once and are remembered, browsing
// finds nothing. For receivers reached directly on their port (loopback tests) and for checking
// what a broadcast publishes.
#include <mutex>
#include <string>
#include <vector>

#include "network/ServiceDiscovery.h"

namespace nettest {

class FakeDiscovery final : public vx::ServiceDiscovery {
public:
    struct Published {
        std::string name;
        std::string type;
        uint16_t port = 0;
    };

    std::string hostName() override { return "fakehost"; }

    std::unique_ptr<Handle> publish(const std::string& name, const std::string& type, uint16_t port,
                                    PublishEvents events, int&) override {
        {
            std::lock_guard lock(mutex_);
            ++asked_;
            published_.push_back({name, type, port});
        }
        if (events.published) events.published();
        return std::make_unique<Publication>(*this, name);
    }
    std::unique_ptr<Handle> browse(const std::string&, BrowseEvents, int&) override {
        std::lock_guard lock(mutex_);
        ++asked_;
        return std::make_unique<Handle>();
    }
    std::unique_ptr<Handle> resolve(const Service&, ResolveEvents, int&) override { return std::make_unique<Handle>(); }

    // Publications and browsings asked for, withdrawn or not.
    int asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // The services published and not withdrawn.
    std::vector<Published> published() const {
        std::lock_guard lock(mutex_);
        return published_;
    }

private:
    class Publication final : public Handle {
    public:
        Publication(FakeDiscovery& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
        ~Publication() override {
            std::lock_guard lock(owner_.mutex_);
            auto& list = owner_.published_;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (it->name == name_) {
                    list.erase(it);
                    break;
                }
        }

    private:
        FakeDiscovery& owner_;
        std::string name_;
    };

    mutable std::mutex mutex_;
    std::vector<Published> published_;
    int asked_ = 0;
};

}  // namespace nettest
