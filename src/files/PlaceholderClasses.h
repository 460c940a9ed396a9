#pragma once
// How a document reader reads objects of classes this system lacks. Renamed classes are applied
// first (a full load reads "BeziersCurve" as "BezierCurve" and "VBezier" as "VBezierCurve"; an
// incremental load reads "MyWindowController" as "FakeMyWindowController"); a class still missing
// after its rename is read as a placeholder chosen from the archived class chain:
//  - by the nearest ancestor the system knows: a node class gives UnknownQuelcom (UnknownVignette
//    under Vignette), an operation class UnknownOperation, any other class a plain object that keeps
//    what was archived;
//  - by the first letter of the name when the chain names no known class: "Q" UnknownQuelcom, "V"
//    UnknownVignette, any other UnknownOperation.
// Placeholders read their known frame and skip the rest of the object, so the stream stays
// readable. Each replacement is logged once: "Class %@ not found in runtime. Replaced by %@".
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/TypedUnarchiver.h"

namespace vx {

class Class;

class PlaceholderClasses {
public:
    enum class Load { Full, Incremental };

    explicit PlaceholderClasses(Load load) : load_(load) {}

    // The class an archived name is read as before placeholders apply (the name itself when not renamed).
    std::string_view renamed(std::string_view archivedName) const;

    // The placeholder for an object whose chain (newest first, archived names) heads with a class the
    // runtime lacks; none reads the object as a plain object keeping its archived fields.
    // `replacementName` receives the name logged as the replacement.
    const Class* placeholderFor(const std::vector<ArchivedClass>& chain, std::string* replacementName) const;

    // Installs the renames and the placeholder choice on a reader. The reader must not outlive this.
    void install(TypedUnarchiver& reader);

    // Logs the replacement of every name of a file's class list that the runtime lacks and that no
    // object of the content used (the choice by first letter, as nothing else is known of it).
    void logUnmet(const std::vector<std::string>& classNames);

    // Archived name and replacement of every placeholder chosen so far, in order.
    const std::vector<std::pair<std::string, std::string>>& replacements() const noexcept { return replacements_; }

private:
    void note(const std::string& archivedName, const std::string& replacement);

    Load load_;
    std::set<std::string, std::less<>> logged_;
    std::vector<std::pair<std::string, std::string>> replacements_;
};

}  // namespace vx
