#pragma once
// An archive read generically, as a tree the dump formats print: groups with their type strings,
// values, objects in full where the stream writes them and references elsewhere, and class chains
// as written at each place.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vxtool {

struct DumpGroup;

struct DumpValue {
    enum class Kind { Nil, Signed, Unsigned, Float, Double, String, Bytes, CString, Selector, Object, Reference, Class, Array, Struct };
    Kind kind = Kind::Nil;
    int64_t integer = 0;  // Signed, Unsigned (its bits), Object and Reference (reference number)
    double real = 0;
    std::string text;     // String, Bytes (raw), CString, Selector
    // Object and Class: the chain written at this place, newest first; `chainEndsIn` names the class
    // already written that the chain refers to (empty when it ends in nil).
    std::vector<std::pair<std::string, int>> classes;
    std::string chainEndsIn;
    std::vector<DumpGroup> groups;   // Object
    std::vector<DumpValue> items;    // Array, Struct
};

struct DumpGroup {
    std::string types;
    std::vector<DumpValue> values;
};

struct DumpArchive {
    int streamerVersion = 0;
    bool bigEndian = false;
    int systemVersion = 0;
    std::vector<DumpGroup> groups;
};

// Reads every top-level group; throws ArchiveError on a malformed stream.
DumpArchive readDumpArchive(std::span<const uint8_t> data);

std::string formatDumpText(const DumpArchive& archive);
std::string formatDumpJson(const DumpArchive& archive);

}  // namespace vxtool
