#pragma once
// Whether a node is still as it was made: no operation, document, place, properties, users,
// links, bounding sphere or update state. Geometry that takes back nodes it made once nothing else
// holds them takes only such nodes, so that one taken back cannot be told from a new one (its
// date of birth is made again).
namespace vx {

class Quelcom;

bool isAsMade(const Quelcom& node) noexcept;

}  // namespace vx
