#pragma once
// fastParseSettingsOfFile: the settings of a document file (element 4 of its root list), read
// without loading its graph: every other object is read generically, so nothing of the graph is
// made (no node, no update of a definition, no failure on a class this system lacks).
#include <cstdint>
#include <span>
#include <string>

#include "platform/Ref.h"

namespace vx {

class MutableDictionary;

class SettingsParser {
public:
    // None when the file cannot be read, its root list has fewer than four elements or its fourth
    // element is not a dictionary.
    static Ref<MutableDictionary> fastParseSettingsOfFile(const std::string& path);
    static Ref<MutableDictionary> fastParseSettings(std::span<const uint8_t> data);
};

}  // namespace vx
