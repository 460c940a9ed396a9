#pragma once
// The readable forms of an operation's flavour. A description may give a flavour as a whole
// number, as a string holding one ("18", "0x12"), or by the names its operation class has
// ("length" for a Coord, "multiply then add" for a Linear, whose flavour packs two modes);
// describe writes the name where the class has one for the value, else the number.
//
// Names are registered per operation class and found through the superclass chain, as the
// value forms are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "description/DescriptionJson.h"

namespace vx {
class Class;
}

namespace vx::description {

// One name per flavour value, from 0 up; an empty name leaves that value without one.
void registerFlavourNames(const Class& operationClass, std::vector<std::string> names);
// A flavour made of two 4-bit modes, high and low, each with its names: written "high then low".
void registerFlavourModePairs(const Class& operationClass, std::vector<std::string> modeNames);

// The flavour a description gives for an operation of the class, or none with `error` set.
std::optional<uint32_t> readFlavour(const Json& value, const Class& operationClass, std::string& error);
// The form describe writes: a name of the class, else the number.
Json flavourJson(uint32_t flavour, const Class& operationClass);

// Registers the names of the engine's operations (idempotent; registerDescriptionClasses does).
void registerEngineFlavourNames();

}  // namespace vx::description
