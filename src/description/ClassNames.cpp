/*
 * Resolves a class name from a description to a registered class, or appends one error at the
 * given path and returns null. Node and operation lookups share one checking routine and differ
 * only in which base class is wanted and which is the other. For an unknown name, the error gains
 * a hint picked by edit distance from the classes that would pass the same checks.
 */
#include "description/ClassNames.h"

#include <algorithm>
#include <vector>

#include "core/Operation.h"
#include "core/Quelcom.h"
#include "platform/Class.h"
#include "platform/ShortText.h"

namespace vx::description {

namespace {

// Levenshtein distance ignoring case, kept in one row: after round i, row[j] is the cost of
// turning the first i characters of a into the first j of b.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's row[j - 1], which the inner loop has already overwritten when
        // it is needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::set<std::string, std::less<>> creatableKinds(const Class& base) {
    std::set<std::string, std::less<>> names;
    for (const Class* c : Class::all())
        if (c->canCreate() && c->isSubclassOf(base)) names.insert(c->name());
    return names;
}

const Class* classNamed(std::string_view name, const Class& base, const Class& other, const char* kind,
                        const char* otherKind, const JsonPath& path, Errors& errors) {
    const Class* c = Class::named(name);
    const std::string quotedName = "\"" + shortened(name) + "\"";
    if (!c) {
        errors.push_back({path.text(), "unknown " + std::string(kind) + " class " + quotedName + suggestion(name, creatableKinds(base))});
        return nullptr;
    }
    // Tested before canCreate, so an abstract class of the wrong tree is reported as the wrong
    // kind.
    if (!c->isSubclassOf(base)) {
        if (c->isSubclassOf(other))
            errors.push_back({path.text(), quotedName + " is " + otherKind + " class, not " + (kind[0] == 'o' ? "an " : "a ") + kind + " class"});
        else
            errors.push_back({path.text(), quotedName + " is neither a node nor an operation class"});
        return nullptr;
    }
    if (!c->canCreate()) {
        errors.push_back({path.text(), quotedName + " cannot be made (an abstract class)"});
        return nullptr;
    }
    return c;
}

}  // namespace

const Class* nodeClassNamed(std::string_view name, const JsonPath& path, Errors& errors) {
    return classNamed(name, Quelcom::staticClass(), Operation::staticClass(), "node", "an operation", path, errors);
}

const Class* operationClassNamed(std::string_view name, const JsonPath& path, Errors& errors) {
    return classNamed(name, Operation::staticClass(), Quelcom::staticClass(), "operation", "a node", path, errors);
}

std::string suggestion(std::string_view word, const std::set<std::string, std::less<>>& candidates) {
    std::string best;
    // Names are short; a long word is near none of them and would cost its length per candidate.
    if (word.size() > 64) return best;
    // One above the largest distance accepted: 9 letters give max(2, 3) + 1 = 4, so up to 3 edits
    // pass; 4 letters allow 2.
    size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
    for (const std::string& c : candidates) {
        const size_t d = editDistance(word, c);
        // Strict, so on a tie the first candidate in set order stays.
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best.empty() ? std::string() : " (did you mean \"" + best + "\"?)";
}

}  // namespace vx::description
