/*
 * Translates between a flavour's number and its text through one process-wide table that maps an
 * operation class to its names. The register functions fill the table, and readFlavour and
 * flavourJson look a class up in it, each working with plain numbers alone when the class has no
 * entry. Reading tries the number forms before the names, while writing prefers a name and falls
 * back to the number. Registration and lookup take the same mutex.
 */
#include "description/FlavourNames.h"

#include <charconv>
#include <mutex>
#include <unordered_map>

#include "platform/Class.h"
#include "values/Absolut.h"
#include "values/Coord.h"
#include "values/Function.h"
#include "values/Linear.h"
#include "values/Tri.h"

namespace vx::description {

namespace {

struct Names {
    std::vector<std::string> names;
    bool pairs = false;  // two 4-bit modes, "high then low"
};

// Function-local statics are built on first use, so a registration made while another file's
// statics are being initialised still finds the mutex and the map ready.
std::mutex& namesMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<const Class*, Names>& registry() {
    static std::unordered_map<const Class*, Names> r;
    return r;
}

// Walks up from the class and stops at the first entry, so a subclass's own list replaces its
// superclass's as a whole. The pointer is used after the lock is released: unordered_map keeps its
// elements in place as it grows, and nothing here erases one.
const Names* namesFor(const Class& c) {
    std::lock_guard lock(namesMutex());
    for (const Class* k = &c; k; k = k->superclass())
        if (auto it = registry().find(k); it != registry().end()) return &it->second;
    return nullptr;
}

constexpr std::string_view kThen = " then ";

// Unnamed values are skipped, so an empty text finds nothing; of two equal names the lower index
// wins.
std::optional<uint32_t> indexOf(const std::vector<std::string>& names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty() && names[i] == name) return uint32_t(i);
    return std::nullopt;
}

// "18", "0x12", "0X12": a whole number that fits 32 bits.
std::optional<uint32_t> numberText(std::string_view t) {
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        t.remove_prefix(2);
        base = 16;
    }
    uint32_t v = 0;
    // from_chars accepts no leading blank or sign here and reports overflow, and the test on `end`
    // refuses trailing text such as "18a". A bare "0x" stays in base 10 and fails the same way, at
    // the x.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

std::string listed(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        if (!n.empty()) out += (out.empty() ? "\"" : ", \"") + n + "\"";
    return out;
}

// For a pair, "multiply then add" on a Linear gives high 1 and low 2, so 1 * 16 + 2 = 18, the same
// flavour as "0x12". One mode name alone is refused.
std::optional<uint32_t> byName(std::string_view text, const Names& n) {
    if (!n.pairs) return indexOf(n.names, text);
    const size_t at = text.find(kThen);
    if (at == std::string_view::npos) return std::nullopt;
    const auto high = indexOf(n.names, text.substr(0, at));
    const auto low = indexOf(n.names, text.substr(at + kThen.size()));
    // A mode has 4 bits: an index above 15 would spill into the other mode or past the byte.
    if (!high || !low || *high > 15 || *low > 15) return std::nullopt;
    return *high * 16 + *low;
}

}  // namespace

void registerFlavourNames(const Class& operationClass, std::vector<std::string> names) {
    std::lock_guard lock(namesMutex());
    registry()[&operationClass] = Names{std::move(names), false};
}

void registerFlavourModePairs(const Class& operationClass, std::vector<std::string> modeNames) {
    std::lock_guard lock(namesMutex());
    registry()[&operationClass] = Names{std::move(modeNames), true};
}

std::optional<uint32_t> readFlavour(const Json& value, const Class& operationClass, std::string& error) {
    if (value.is_number_integer()) {
        // Unsigned values are compared as uint64_t, since one above the int64_t range would turn
        // negative if read as signed.
        if (value.is_number_unsigned() ? value.get<uint64_t>() <= UINT32_MAX : value.get<int64_t>() >= 0 && value.get<int64_t>() <= UINT32_MAX)
            return uint32_t(value.get<int64_t>());
        error = "a flavour is a whole number from 0 to 4294967295";
        return std::nullopt;
    }
    const Names* names = namesFor(operationClass);
    const std::string forms =
        names ? (names->pairs ? "two of " + listed(names->names) + " joined by \"then\"" : "one of " + listed(names->names))
              : std::string();
    if (!value.is_string()) {
        error = "a flavour is a whole number, a number in a string (\"0x12\")" +
                (forms.empty() ? std::string() : " or a name (" + forms + ")") + ", not " + kindOf(value);
        return std::nullopt;
    }
    const std::string text = value.get<std::string>();
    // A name that reads as a whole number would be hidden by this step. "1/2" is not one, because
    // parsing stops at the slash, so it goes on to the names.
    if (auto v = numberText(text)) return v;
    if (names)
        if (auto v = byName(text, *names)) return v;
    error = "\"" + text + "\" is not a flavour of " + operationClass.name() + " (a whole number, \"0x12\"" +
            (forms.empty() ? std::string(")") : ", or " + forms + ")");
    return std::nullopt;
}

Json flavourJson(uint32_t flavour, const Class& operationClass) {
    if (const Names* n = namesFor(operationClass)) {
        const auto name = [&](uint32_t i) { return i < n->names.size() ? n->names[i] : std::string(); };
        if (!n->pairs && !name(flavour).empty()) return name(flavour);
        // Both modes need a name, otherwise the number is written: for a Linear, 18 becomes
        // "multiply then add", but 160 stays 160 because its high mode, 10, has none.
        if (n->pairs && flavour < 256 && !name(flavour / 16).empty() && !name(flavour % 16).empty())
            return name(flavour / 16) + std::string(kThen) + name(flavour % 16);
    }
    return flavour;
}

void registerEngineFlavourNames() {
    static std::once_flag once;
    // Running once also means that a later call does not overwrite names registered for these
    // classes in the meantime.
    std::call_once(once, [] {
        // The order of each list is the value of the flavour (of the mode for a Linear, where 9
        // and above keep the value as it is).
        registerFlavourModePairs(Linear::staticClass(), {"double", "multiply", "add", "addOne", "subtract",
                                                         "subtractOne", "divide", "halve", "modulo", "keep"});
        registerFlavourNames(Coord::staticClass(), {"x", "y", "z", "length", "angle"});
        registerFlavourNames(Function::staticClass(), {"inverse", "floor", "log10", "cos", "sin"});
        registerFlavourNames(Tri::staticClass(), {"dot", "cross"});
        registerFlavourNames(Absolut::staticClass(),
                             {"unit", "pi", "pi/2", "pi/3", "pi/4", "1/2", "1/3", "1/4", "1/10", "1/100"});
    });
}

}  // namespace vx::description
