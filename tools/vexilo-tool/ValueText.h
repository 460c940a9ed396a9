#pragma once
// A node's value as the tool prints it: numbers in their shortest form that reads back as the
// same value (a node's own description rounds them to six or two decimals).
#include <string>

namespace vx {
class Quelcom;
}

namespace vxtool {

std::string valueText(const vx::Quelcom& node);

}  // namespace vxtool
