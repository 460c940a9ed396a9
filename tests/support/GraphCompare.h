#pragma once
// A canonical text of a document's graph, for comparing two documents (a saved one and the one
// loaded from its file): every node reachable from the root container and the root scope is
// numbered in a fixed walk order, and each line gives a node's class, operation, flavor, name,
// properties (the log left out), value, places (father, scope, containers, special link),
// operands by key, users with their counts, and its lists (container content, scope elements,
// vignettes, operand and result interface nodes). Equal texts mean equal graphs.
#include <algorithm>
#include <deque>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bubbles/Bulle.h"
#include "collections/Container.h"
#include "core/Couple.h"
#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/Class.h"
#include "platform/Dictionary.h"
#include "platform/String.h"

namespace vxtest {

class GraphText {
public:
    // Without vignettes: the compact format leaves them out (its scopes list their elements in
    // the vignette slot), so they are not compared.
    explicit GraphText(const vx::VXDocument& doc, bool withVignettes = true) : vignettes_(withVignettes) {
        visit(doc.root());
        visit(doc.rootB());
        drain();
        // The user list keeps the order nodes were added in, a loaded one the order of the root
        // container: compared as a set.
        for (vx::Quelcom* n : doc.userQuelcoms()) visit(n);
        drain();
        std::vector<size_t> users;
        for (vx::Quelcom* n : doc.userQuelcoms()) users.push_back(numbers_.at(n));
        std::sort(users.begin(), users.end());
        out_ << "user nodes:";
        for (size_t u : users) out_ << " #" << u;
        out_ << '\n';
    }
    std::string text() const { return out_.str(); }
    size_t nodeCount() const { return numbers_.size(); }

private:
    void drain() {
        while (!queue_.empty()) {
            vx::Quelcom* n = queue_.front();
            queue_.pop_front();
            walk(n);
        }
    }
    void visit(vx::Quelcom* n) {
        if (!n || numbers_.count(n) || (!vignettes_ && n->isVignette())) return;
        numbers_.emplace(n, numbers_.size());
        queue_.push_back(n);
    }
    std::string number(const vx::Quelcom* n) {
        if (!n) return "-";
        auto it = numbers_.find(n);
        return it == numbers_.end() ? "?" : "#" + std::to_string(it->second);
    }
    template <class List>
    void list(const char* label, const List& nodes) {
        out_ << ' ' << label << "[";
        for (const auto& n : nodes)
            if (vignettes_ || !n->isVignette()) out_ << ' ' << number(&*n);
        out_ << " ]";
    }
    template <class List>
    void visitAll(const List& nodes) {
        for (const auto& n : nodes) visit(&*n);
    }

    void walk(vx::Quelcom* n) {
        // Number the neighbours in a fixed order first: lists, operands, places, users.
        vx::Operation* op = n->operation();
        if (auto* c = vx::as<vx::Container>(n)) visitAll(c->content());
        if (auto* b = vx::as<vx::Bulle>(n)) {
            visitAll(b->myElements());
            if (vignettes_) visitAll(b->vignettes());
            visitAll(b->operands());
            visitAll(b->results());
        }
        if (op)
            for (const std::string& key : op->keys()) {
                vx::Couple* c = op->coupleForKey(key);
                if (!c) continue;
                if (c->isRowKey()) {
                    for (size_t r = 0; r < c->rowCount(); ++r)
                        if (vx::Couple* row = c->row(r)) visit(row->param());
                } else {
                    visit(c->param());
                    visit(c->point());
                }
            }
        visit(n->father());
        visit(n->bubble());
        visit(n->specialLink());
        visitAll(n->whereUsed());
        visitAll(n->builtOnMe());

        out_ << number(n) << ' ' << n->isa().name() << ',' << (op ? op->isa().name() : std::string("-"));
        if (op) out_ << " flavor " << op->flavor();
        out_ << " value " << n->tagDescription();
        if (vx::MutableDictionary* d = n->objDicIfAny())
            for (const auto& e : *d) {
                const std::string key = e.key ? e.key->description() : "";
                if (key == "LOG") continue;
                out_ << " {" << key << '=' << (e.value ? e.value->description() : "nil") << '}';
            }
        out_ << " father " << number(n->father()) << " bubble " << number(n->bubble()) << " special "
             << number(n->specialLink());
        list("whereUsed", n->whereUsed());
        out_ << " users[";
        n->builtOnMeAsCountedSet().forEach([&](vx::Quelcom* u, uint32_t count) {
            if (vignettes_ || !u->isVignette()) out_ << ' ' << number(u) << 'x' << count;
        });
        out_ << " ]";
        if (op) {
            out_ << " operands{";
            for (const std::string& key : op->keys()) {
                vx::Couple* c = op->coupleForKey(key);
                out_ << ' ' << key << ':';
                if (!c) {
                    out_ << "none";
                } else if (c->isRowKey()) {
                    out_ << "rows(";
                    for (size_t r = 0; r < c->rowCount(); ++r) out_ << ' ' << number(c->row(r) ? c->row(r)->param() : nullptr);
                    out_ << " )";
                } else {
                    out_ << number(c->param()) << '/' << number(c->point());
                }
            }
            out_ << " }";
        }
        if (auto* c = vx::as<vx::Container>(n)) list("content", c->content());
        if (auto* b = vx::as<vx::Bulle>(n)) {
            list("elements", b->myElements());
            if (vignettes_) list("vignettes", b->vignettes());
            list("operands", b->operands());
            list("results", b->results());
        }
        out_ << '\n';
    }

    bool vignettes_;
    std::unordered_map<const vx::Quelcom*, size_t> numbers_;
    std::deque<vx::Quelcom*> queue_;
    std::ostringstream out_;
};

inline std::string graphText(const vx::VXDocument& doc, bool withVignettes = true) {
    return GraphText(doc, withVignettes).text();
}

}  // namespace vxtest
