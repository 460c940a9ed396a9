#include "description/PartedParse.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vx::description {

namespace {

// Below this a single parse is quick enough, and threads would cost more than they give.
constexpr size_t kSmallestParted = 1 << 20;
constexpr unsigned kMostParts = 4;

// Where the top-level "nodes" list lies in the text, with the commas between its entries.
struct NodesList {
    size_t open = 0;   // its '['
    size_t close = 0;  // its ']'
    std::vector<size_t> commas;
};

// Finds the list by a scan that follows strings (and their escapes) and nesting only. Anything
// it does not follow for sure gives nothing.
std::optional<NodesList> findNodesList(std::string_view text) {
    NodesList list;
    bool found = false;
    int depth = 0;
    bool inNodes = false;
    // At depth 1, a string before ':' is a key: the last one read, when it had no escape.
    std::string_view lastString;
    bool lastEscaped = false;
    std::string_view key;
    int nodesKeys = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (c) {
            case '"': {
                const size_t start = i + 1;
                bool escaped = false;
                for (++i; i < n && text[i] != '"'; ++i) {
                    if (text[i] == '\\') {
                        escaped = true;
                        ++i;
                    }
                }
                if (i >= n) return std::nullopt;
                lastString = text.substr(start, i - start);
                lastEscaped = escaped;
                break;
            }
            case '/': return std::nullopt;  // a comment: left to the whole parse
            case ':':
                if (depth == 1) {
                    if (lastEscaped) return std::nullopt;
                    key = lastString;
                    if (key == "nodes" && ++nodesKeys > 1) return std::nullopt;
                }
                break;
            case '{':
            case '[':
                if (depth == 0 && c != '{') return std::nullopt;
                if (depth == 1 && c == '[' && key == "nodes") {
                    if (found) return std::nullopt;
                    found = true;
                    inNodes = true;
                    list.open = i;
                }
                ++depth;
                break;
            case '}':
            case ']':
                --depth;
                if (depth < 0) return std::nullopt;
                if (depth == 1 && inNodes) {
                    if (c != ']') return std::nullopt;
                    inNodes = false;
                    list.close = i;
                }
                break;
            case ',':
                if (depth == 2 && inNodes) list.commas.push_back(i);
                if (depth == 1) key = {};
                break;
            default: break;
        }
    }
    if (!found || inNodes || depth != 0) return std::nullopt;
    return list;
}

// One run of entries, as a list: empty when it does not parse or holds no entry (two commas in a
// row would otherwise pass unseen).
Json parseRun(std::string_view entries, std::atomic<bool>& failed) try {
    std::string text;
    text.reserve(entries.size() + 2);
    text += '[';
    text += entries;
    text += ']';
    Json run = Json::parse(text.begin(), text.end(), nullptr, false, false);
    if (!run.is_array() || run.empty()) {
        failed.store(true, std::memory_order_relaxed);
        return Json();
    }
    return run;
} catch (...) {
    failed.store(true, std::memory_order_relaxed);
    return Json();
}

}  // namespace

bool parseInParts(std::string_view text, Json& out) {
    if (text.size() < kSmallestParted) return false;
    const unsigned parts = std::min(kMostParts, std::max(1u, std::thread::hardware_concurrency()));
    if (parts < 2) return false;
    const std::optional<NodesList> list = findNodesList(text);
    if (!list || list->commas.size() + 1 < parts) return false;

    // Runs cut at commas, about equal in length; the runs leave the commas out.
    std::vector<std::string_view> runs;
    size_t from = list->open + 1;
    const size_t length = list->close - from;
    for (unsigned p = 1; p < parts; ++p) {
        const size_t goal = list->open + 1 + length * p / parts;
        const auto it = std::lower_bound(list->commas.begin(), list->commas.end(), std::max(goal, from));
        if (it == list->commas.end()) break;
        runs.push_back(text.substr(from, *it - from));
        from = *it + 1;
    }
    runs.push_back(text.substr(from, list->close - from));

    std::atomic<bool> failed{false};
    std::vector<Json> parsed(runs.size());
    {
        std::vector<std::jthread> threads;
        for (size_t r = 1; r < runs.size(); ++r)
            threads.emplace_back([&, r] { parsed[r] = parseRun(runs[r], failed); });
        // The rest of the text, with an empty list in the place of the entries.
        std::string outer(text.substr(0, list->open + 1));
        outer.append(text.substr(list->close));
        Json whole = Json::parse(outer.begin(), outer.end(), nullptr, false, false);
        parsed[0] = parseRun(runs[0], failed);
        threads.clear();  // joins
        if (whole.is_discarded() || failed.load(std::memory_order_relaxed)) return false;
        if (!whole.is_object() || !whole.contains("nodes")) return false;
        Json& nodes = whole["nodes"];
        if (!nodes.is_array() || !nodes.empty()) return false;
        size_t count = 0;
        for (const Json& run : parsed) count += run.size();
        nodes.get_ref<Json::array_t&>().reserve(count);
        for (Json& run : parsed)
            for (Json& entry : run) nodes.push_back(std::move(entry));
        out = std::move(whole);
    }
    return true;
}

}  // namespace vx::description
