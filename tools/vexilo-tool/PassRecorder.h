#pragma once
// What `run --every-pass`, `run --trace` and `profile` watch: the passes of one document, seen
// from its update thread. With --every-pass it prints the asked nodes after each pass, with
// --trace each pass's evaluations in order, and for a profile it adds up where the time goes.
// Text is printed as passes end; with JSON everything is kept for one document at the end.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "NodeIndex.h"
#include "core/PassObserver.h"
#include "description/DescriptionJson.h"
#include "platform/Ref.h"

namespace vx {
class VXDocument;
}

namespace vxtool {

struct WatchOptions {
    std::vector<std::string> names;  // the nodes to print
    bool status = false;             // print their state, not only their value
    bool everyPass = false;
    bool trace = false;
    bool profile = false;
    bool json = false;
};

class PassRecorder : public vx::PassObserver {
public:
    explicit PassRecorder(WatchOptions options);
    ~PassRecorder() override;
    PassRecorder(const PassRecorder&) = delete;
    PassRecorder& operator=(const PassRecorder&) = delete;

    // Watches the passes of a document from now on (before its load: no pass runs yet), until
    // stop() or the recorder's end.
    void watch(vx::VXDocument& doc);
    void stop();

    void passBegins(uint64_t serial) override;
    void passEnds(uint64_t serial) override;
    bool tracesEvaluations() const override { return options_.trace || options_.profile; }
    void evaluationBegins(vx::Quelcom& node) override;
    void evaluationEnds(vx::Quelcom& node, uint32_t result) override;

    // Read once the document's passes are over (or under its updateLock).
    NodeIndex& index() { return index_; }
    size_t passes() const { return passes_; }
    // The named nodes now: "NAME = value" lines (or JSON entries); false when one is missing.
    bool printNodes(std::FILE* out, const std::string& indent);
    vx::description::Json nodesJson(bool& allFound);
    // The passes watched (every pass's nodes, its trace), for --json.
    const vx::description::Json& passesJson() const { return passesJson_; }
    void printProfile(std::FILE* out) const;
    vx::description::Json profileJson() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Frame {
        Clock::time_point start;
        int64_t childNs = 0;
        size_t entry = 0;  // in trace_
    };
    struct Evaluation {
        int depth = 0;
        std::string node;
        std::string operation;
        uint32_t result = 0;
        int64_t ns = 0;
    };
    struct Total {
        std::string label;
        std::string operation;
        uint64_t count = 0;
        int64_t selfNs = 0;
    };

    void printTrace(std::FILE* out) const;

    vx::Ref<vx::VXDocument> doc_;
    WatchOptions options_;
    NodeIndex index_;
    size_t passes_ = 0;
    Clock::time_point passStart_;
    std::vector<Frame> stack_;
    std::vector<Evaluation> trace_;  // the running pass's
    std::unordered_map<const vx::Quelcom*, Total> byNode_;
    int64_t passesNs_ = 0;
    uint64_t evaluations_ = 0;
    vx::description::Json passesJson_ = vx::description::Json::array();
};

}  // namespace vxtool
