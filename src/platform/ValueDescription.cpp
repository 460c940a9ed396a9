/*
 * Turns a tree of values into indented text by mutual recursion. describeIndented writes a
 * collection's brackets and hands its contents to element one level deeper; element quotes strings
 * and sends other objects back to describeIndented. Objects that are not collections supply their
 * own text through description(). No state is kept: the level passed down sets both the
 * indentation and the cut-off.
 */
#include "platform/ValueDescription.h"

#include "platform/Array.h"
#include "platform/Dictionary.h"
#include "platform/Set.h"
#include "platform/String.h"

namespace vx {
namespace {

constexpr int kMaxLevel = 64;

std::string indent(int level) { return std::string(static_cast<size_t>(level) * 4, ' '); }

// An element inside a collection at `level`.
std::string element(const Object* o, int level) {
    if (!o) return "nil";
    // Strings are taken before the depth test, so one held by a collection at level 64 is still
    // shown where a nested collection becomes "...".
    if (const auto* s = as<String>(o)) return quotedIfNeeded(s->utf8());
    return describeIndented(o, level);
}

}  // namespace

std::string quotedIfNeeded(std::string_view text) {
    // An empty string counts as not plain and comes out as a pair of quotes, so that it stays
    // visible in a list.
    bool plain = !text.empty();
    for (char c : text)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '.' || c == '$' || c == '/' || c == ':' || c == '-');
    if (plain) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string describeIndented(const Object* o, int level) {
    if (!o) return "nil";
    // This bound also ends the recursion for a collection that contains itself.
    if (level > kMaxLevel) return "...";
    // The opening bracket gets no indentation because the caller has already written it; only the
    // elements and the closing bracket need their own.
    const std::string in = indent(level), inner = indent(level + 1);
    if (const auto* a = as<Array>(o)) {
        if (a->empty()) return "()";
        std::string out = "(\n";
        for (size_t i = 0; i < a->count(); ++i)
            out += inner + element(a->objectAtIndex(i), level + 1) + (i + 1 < a->count() ? ",\n" : "\n");
        return out + in + ")";
    }
    if (const auto* d = as<Dictionary>(o)) {
        if (d->empty()) return "{\n" + in + "}";
        std::string out = "{\n";
        for (const auto& e : d->entries())
            out += inner + element(e.key.get(), level + 1) + " = " + element(e.value.get(), level + 1) + ";\n";
        return out + in + "}";
    }
    if (const auto* s = as<Set>(o)) {
        const bool counted = s->isKindOf<CountedSet>();
        if (s->empty()) return "{()}";
        std::string out = "{(\n";
        const auto& entries = s->entries();
        for (size_t i = 0; i < entries.size(); ++i) {
            out += inner + element(entries[i].key.get(), level + 1);
            if (counted) out += " [" + std::to_string(entries[i].value) + "]";
            out += i + 1 < entries.size() ? ",\n" : "\n";
        }
        return out + in + ")}";
    }
    return o->description();
}

}  // namespace vx
