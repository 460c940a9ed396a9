#include "files/PlaceholderClasses.h"

#include <array>

#include "core/Operation.h"
#include "core/Quelcom.h"
#include "core/UnknownOperation.h"
#include "core/UnknownQuelcom.h"
#include "core/Vignette.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/ShortText.h"

namespace vx {
namespace {

struct Rename {
    std::string_view from;
    std::string_view to;
};

constexpr std::array<Rename, 2> kFullRenames{{{"BeziersCurve", "BezierCurve"}, {"VBezier", "VBezierCurve"}}};
constexpr std::array<Rename, 1> kIncrementalRenames{{{"MyWindowController", "FakeMyWindowController"}}};

// The last resort, when only a name is left to judge by: an empty name, or one starting with
// neither Q nor V, counts as an operation.
const Class& byFirstLetter(std::string_view name) {
    if (!name.empty() && name.front() == 'Q') return UnknownQuelcom::staticClass();
    if (!name.empty() && name.front() == 'V') return UnknownVignette::staticClass();
    return UnknownOperation::staticClass();
}

}  // namespace

std::string_view PlaceholderClasses::renamed(std::string_view archivedName) const {
    if (load_ == Load::Full) {
        for (const Rename& r : kFullRenames)
            if (r.from == archivedName) return r.to;
    } else {
        for (const Rename& r : kIncrementalRenames)
            if (r.from == archivedName) return r.to;
    }
    return archivedName;
}

const Class* PlaceholderClasses::placeholderFor(const std::vector<ArchivedClass>& chain,
                                                std::string* replacementName) const {
    auto answer = [&](const Class* c, const std::string& name) {
        if (replacementName) *replacementName = name;
        return c;
    };
    if (chain.empty()) return answer(nullptr, "NSObject");
    // The first later entry that the runtime knows decides alone. Vignette is tested before
    // Quelcom, so a class descending from both becomes an UnknownVignette.
    for (size_t i = 1; i < chain.size(); ++i) {
        const Class* known = Class::named(renamed(chain[i].name));
        if (!known) continue;
        if (known->isSubclassOf(Vignette::staticClass())) return answer(&UnknownVignette::staticClass(), "UnknownVignette");
        if (known->isSubclassOf(Quelcom::staticClass())) return answer(&UnknownQuelcom::staticClass(), "UnknownQuelcom");
        if (known->isSubclassOf(Operation::staticClass()))
            return answer(&UnknownOperation::staticClass(), "UnknownOperation");
        // Neither a node nor an operation (a window controller, say): kept as archived.
        return answer(nullptr, known->name());
    }
    const Class& c = byFirstLetter(renamed(chain.front().name));
    return answer(&c, c.name());
}

// The first replacement noted for a name stands; later ones are dropped.
void PlaceholderClasses::note(const std::string& archivedName, const std::string& replacement) {
    if (!logged_.insert(archivedName).second) return;
    replacements_.emplace_back(archivedName, replacement);
    // A damaged file may hold a name of megabytes: the log line shows its beginning.
    logf("Class %s not found in runtime. Replaced by %s", shortened(archivedName).c_str(), replacement.c_str());
}

void PlaceholderClasses::install(TypedUnarchiver& reader) {
    if (load_ == Load::Full) {
        for (const Rename& r : kFullRenames) reader.decodeClassName(r.from, r.to);
    } else {
        for (const Rename& r : kIncrementalRenames) reader.decodeClassName(r.from, r.to);
    }
    // The handler keeps a pointer to this object, which must therefore outlive the reader's
    // decoding.
    reader.setMissingClassHandler([this](const std::vector<ArchivedClass>& chain) -> const Class* {
        std::string replacement;
        const Class* c = placeholderFor(chain, &replacement);
        // A renamed class read as a plain object is the rename's own provision (the incremental
        // window controllers): not a replacement.
        const bool renamedAway = !chain.empty() && renamed(chain.front().name) != chain.front().name;
        // A class the runtime has but cannot make (an abstract one) is not missing: no note.
        const bool known = !chain.empty() && Class::named(renamed(chain.front().name));
        // With a null class, a name that was not renamed is still noted, paired with the known
        // ancestor's name.
        if (!chain.empty() && !known && (c || !renamedAway)) note(chain.front().name, replacement);
        return c;
    });
}

// Call this after decoding: a guess noted earlier would block the handler's note of the actual
// replacement.
void PlaceholderClasses::logUnmet(const std::vector<std::string>& classNames) {
    for (const std::string& name : classNames) {
        if (logged_.count(name)) continue;
        if (Class::named(renamed(name))) continue;
        note(name, byFirstLetter(renamed(name)).name());
    }
}

}  // namespace vx
