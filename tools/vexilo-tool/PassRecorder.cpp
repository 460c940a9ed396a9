/*
 * Times a document's passes and evaluations through the engine's callbacks and turns them into
 * text or JSON. Between watch() and stop(), passBegins clears the per-pass state, evaluationBegins
 * and evaluationEnds push and pop frames on a stack that mirrors the nesting, and passEnds adds up
 * the pass's time and reports it. Time per node builds up across passes in byNode_, which
 * profileJson groups by operation and printProfile prints as tables. Node names and labels go
 * through index_, which is refreshed as a pass begins.
 */
#include "PassRecorder.h"

#include <algorithm>
#include <map>

#include "ValueText.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/UpdateEngine.h"
#include "core/VXDocument.h"
#include "files/DocumentLock.h"
#include "description/NodeState.h"
#include "platform/Class.h"

namespace vxtool {

using vx::description::Json;

namespace {

// Nanoseconds as microseconds with one decimal: 1500 becomes "1.5 us".
std::string micros(int64_t ns) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f us", double(ns) / 1000.0);
    return buf;
}

}  // namespace

PassRecorder::PassRecorder(WatchOptions options) : options_(std::move(options)) {}

PassRecorder::~PassRecorder() { stop(); }

void PassRecorder::watch(vx::VXDocument& doc) {
    // One document at a time: the recorder leaves the previous one before it joins the next.
    stop();
    vx::DocumentLock hold(doc);
    // Set before the observer is added, because passBegins and passEnds dereference doc_.
    doc_ = vx::Ref<vx::VXDocument>(&doc);
    doc.engine().addPassObserver(this);
}

// Does nothing when no document is watched, so the destructor may call it again. The counts and
// times stay, and a profile can be read afterwards.
void PassRecorder::stop() {
    if (!doc_) return;
    if (doc_->engine().isClosed()) {
        doc_->engine().removePassObserver(this);  // no pass runs any more
    } else {
        vx::DocumentLock hold(*doc_);
        doc_->engine().removePassObserver(this);
    }
    // Dropped only after the block above has released its lock, so the reference outlasts the lock
    // on the document.
    doc_ = nullptr;
}

void PassRecorder::passBegins(uint64_t) {
    ++passes_;
    index_.refresh(*doc_);
    trace_.clear();
    stack_.clear();
    // Read last, so that a rebuild of the index is not counted as pass time.
    passStart_ = Clock::now();
}

void PassRecorder::evaluationBegins(vx::Quelcom& node) {
    // The third field is the index the trace entry is about to get. Entries are added at the
    // beginning of an evaluation, so a node stands before those nested in it, and its result and
    // time are filled in later through this index.
    Frame f{Clock::now(), 0, trace_.size()};
    if (options_.trace) {
        Evaluation e;
        e.depth = int(stack_.size());
        e.node = index_.label(node);
        if (const vx::Operation* op = node.operation()) e.operation = op->isa().name();
        trace_.push_back(std::move(e));
    }
    stack_.push_back(f);
}

void PassRecorder::evaluationEnds(vx::Quelcom& node, uint32_t result) {
    if (stack_.empty()) return;
    const Frame f = stack_.back();
    stack_.pop_back();
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - f.start).count();
    // The parent is charged the whole time, nested evaluations included, so that it can subtract
    // it from its own.
    if (!stack_.empty()) stack_.back().childNs += ns;
    ++evaluations_;
    // Without a trace the list is empty and the index points at nothing.
    if (options_.trace && f.entry < trace_.size()) {
        trace_[f.entry].result = result;
        trace_[f.entry].ns = ns;
    }
    if (options_.profile) {
        Total& t = byNode_[&node];
        // Label and operation are taken at the first evaluation and kept as text, so the profile
        // never has to touch the node again.
        if (t.count == 0) {
            t.label = index_.label(node);
            if (const vx::Operation* op = node.operation()) t.operation = op->isa().name();
        }
        ++t.count;
        // Self time: a node that ran 100 us with nested evaluations of 30 and 20 us adds 50 us
        // here, while its trace entry shows the full 100.
        t.selfNs += ns - f.childNs;
    }
}

void PassRecorder::passEnds(uint64_t) {
    const int64_t passNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - passStart_).count();
    // Added before the early return below: a profile alone prints nothing per pass but needs this
    // total for its shares.
    passesNs_ += passNs;
    const double time = doc_->sequenceTime();
    if (!options_.everyPass && !options_.trace) return;
    if (options_.json) {
        Json p = Json::object();
        p["pass"] = passes_;
        p["time"] = time;
        if (options_.everyPass) {
            // The answer is not used: a missing node is marked in its own entry.
            bool found = true;
            p["nodes"] = nodesJson(found);
        }
        if (options_.trace) {
            p["microseconds"] = double(passNs) / 1000.0;
            Json list = Json::array();
            for (const Evaluation& e : trace_) {
                Json j = Json::object();
                j["node"] = e.node;
                if (!e.operation.empty()) j["operation"] = e.operation;
                j["result"] = e.result;
                j["microseconds"] = double(e.ns) / 1000.0;
                // Left out for outermost evaluations, whose depth is 0.
                if (e.depth) j["depth"] = e.depth;
                list.push_back(std::move(j));
            }
            p["evaluations"] = std::move(list);
        }
        passesJson_.push_back(std::move(p));
        return;
    }
    std::printf("pass %zu, time %g:%s\n", passes_, time,
                options_.trace ? (" " + std::to_string(trace_.size()) + " evaluations, " + micros(passNs)).c_str() : "");
    if (options_.trace) printTrace(stdout);
    if (options_.everyPass) printNodes(stdout, "  ");
    std::fflush(stdout);
}

// What an evaluation answered, in words: 1 sound, 0 not, a special code above 996 as it is.
std::string resultWords(uint32_t r) {
    if (r == 1) return "sound";
    if (r == 0) return "not sound";
    return "code " + std::to_string(r);
}

// The width argument pads an empty string by two spaces per level, after the two fixed ones: depth
// 2 starts at column 6.
void PassRecorder::printTrace(std::FILE* out) const {
    for (const Evaluation& e : trace_)
        std::fprintf(out, "  %*s%s  %s  %s  %s\n", e.depth * 2, "", e.node.c_str(),
                     e.operation.empty() ? "(constant)" : e.operation.c_str(), resultWords(e.result).c_str(),
                     micros(e.ns).c_str());
}

bool PassRecorder::printNodes(std::FILE* out, const std::string& indent) {
    bool all = true;
    for (const std::string& name : options_.names) {
        vx::Quelcom* n = index_.find(name);
        if (!n) {
            std::fprintf(stderr, "vexilo-tool: no node named '%s'\n", name.c_str());
            // The remaining names are still printed; the complaint goes to stderr, apart from the
            // values in out.
            all = false;
            continue;
        }
        const vx::description::NodeState s = vx::description::readNodeState(*n, index_);
        // The value shown is that of the node an indirection leads to, or of the node itself when
        // there is none; the state above is read from the named node.
        const vx::Quelcom* value = n->resolveIndirection();
        const std::string text = valueText(value ? *value : *n);
        if (options_.status)
            std::fprintf(out, "%s%s = %s  [%s]\n", indent.c_str(), name.c_str(), text.c_str(),
                         vx::description::statusText(s).c_str());
        else
            std::fprintf(out, "%s%s = %s\n", indent.c_str(), name.c_str(), text.c_str());
    }
    return all;
}

// Only ever clears the flag, so the caller sets it to true first. The entries keep the order of
// the names asked for, missing ones included.
Json PassRecorder::nodesJson(bool& all) {
    Json list = Json::array();
    for (const std::string& name : options_.names) {
        Json j = Json::object();
        j["name"] = name;
        if (vx::Quelcom* n = index_.find(name)) {
            const Json state = vx::description::stateJson(vx::description::readNodeState(*n, index_));
            for (const auto& item : state.items()) j[item.key()] = item.value();
        } else {
            j["missing"] = true;
            all = false;
        }
        list.push_back(std::move(j));
    }
    return list;
}

namespace {

struct Row {
    std::string name;
    std::string operation;
    uint64_t count = 0;
    int64_t ns = 0;
};

// Longest time first. Equal times go by name, since the rows come from an unordered map and would
// otherwise change places between runs.
std::vector<Row> sorted(std::vector<Row> rows) {
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ns != b.ns ? a.ns > b.ns : a.name < b.name; });
    return rows;
}

}  // namespace

void PassRecorder::printProfile(std::FILE* out) const {
    // The tables are printed from the JSON form, so both outputs carry the same figures.
    const Json p = profileJson();
    std::fprintf(out, "%zu passes, %llu evaluations, %.3f ms in passes\n", passes_,
                 static_cast<unsigned long long>(evaluations_), double(passesNs_) / 1e6);
    auto table = [&](const char* title, const char* what, const Json& rows) {
        // The title's first letter tells the two tables apart: only the node table heads its
        // second column "operation". Rows without that key print it blank.
        std::fprintf(out, "\nby %s (time spent in the node itself, nested evaluations apart):\n", title);
        std::fprintf(out, "  %-28s %-18s %9s %12s %10s %7s\n", what, title[0] == 'n' ? "operation" : "", "count",
                     "total ms", "mean us", "share");
        for (const Json& r : rows)
            std::fprintf(out, "  %-28s %-18s %9llu %12.3f %10.2f %6.1f%%\n", r["name"].get<std::string>().c_str(),
                         r.value("operation", std::string()).c_str(), r["count"].get<unsigned long long>(),
                         r["totalMs"].get<double>(), r["meanUs"].get<double>(), r["share"].get<double>() * 100.0);
    };
    table("node", "node", p["nodes"]);
    table("operation class", "operation", p["operations"]);
}

Json PassRecorder::profileJson() const {
    std::vector<Row> nodes;
    std::map<std::string, Row> ops;
    for (const auto& [node, t] : byNode_) {
        nodes.push_back({t.label, t.operation, t.count, t.selfNs});
        // Nodes without an operation are summed under "(constant)"; in the node rows their
        // operation is simply left out.
        Row& o = ops[t.operation.empty() ? "(constant)" : t.operation];
        o.name = t.operation.empty() ? "(constant)" : t.operation;
        o.count += t.count;
        o.ns += t.selfNs;
    }
    std::vector<Row> opRows;
    for (auto& [k, r] : ops) opRows.push_back(r);
    auto rowsJson = [&](const std::vector<Row>& rows, bool withOperation) {
        Json list = Json::array();
        for (const Row& r : sorted(rows)) {
            Json j = Json::object();
            j["name"] = r.name;
            if (withOperation && !r.operation.empty()) j["operation"] = r.operation;
            j["count"] = r.count;
            j["totalMs"] = double(r.ns) / 1e6;
            j["meanUs"] = r.count ? double(r.ns) / 1e3 / double(r.count) : 0.0;
            // Share of the time of all passes watched, as a fraction: 2 ms of self time in 8 ms of
            // passes gives 0.25, printed as 25.0%. With no pass time it is 0 rather than a
            // division by zero.
            j["share"] = passesNs_ > 0 ? double(r.ns) / double(passesNs_) : 0.0;
            list.push_back(std::move(j));
        }
        return list;
    };
    Json p = Json::object();
    p["passes"] = passes_;
    p["evaluations"] = evaluations_;
    p["passesMs"] = double(passesNs_) / 1e6;
    p["nodes"] = rowsJson(nodes, true);
    p["operations"] = rowsJson(opRows, false);
    return p;
}

}  // namespace vxtool
